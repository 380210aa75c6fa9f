// Dense LU factorisation without pivoting (airflow and age solvers), listings, and the
// pivoting elimination and polynomial helpers exported for hosts.
#include "airflow/dense.h"

#include <cmath>

#include "support/error.h"
#include "support/heap.h"
#include "support/log.h"

// Pivots smaller than this in magnitude are reported.
static const double PIVOT_MIN = 2.220446049250313e-16;

// Doolittle elimination row by row: after step k, column k below the diagonal holds the
// multipliers of L and the diagonal holds 1/pivot, which lus_ge relies on. For example,
// [[2,1],[4,3]] becomes [[0.5,1],[2,1]].
int luf_ge(AirflowState* fms, double** a, int n)
{
    fms->nLufGe++;
    for (int k = 1; k <= n; k++) {
        double pivot = a[k][k];
        if (fabs(pivot) < PIVOT_MIN) {
            if (pivot == 0.0) errorf(fms, FATAL, __FILE__, __LINE__, "Zero on the diagonal, row %d", k);
            errorf(fms, ERROR, __FILE__, __LINE__, "Near zero on the diagonal, row %d", k);
        }
        // Storing the inverse lets lus_ge multiply by a[i][i] instead of dividing.
        double inv = 1.0 / pivot;
        a[k][k] = inv;
        for (int i = k + 1; i <= n; i++) {
            double l = a[i][k] * inv;
            a[i][k] = l;
            // A zero multiplier leaves row i unchanged, so zero entries below the pivot cost no
            // inner loop.
            if (l == 0.0) continue;
            for (int j = k + 1; j <= n; j++) a[i][j] -= l * a[k][j];
        }
    }
    return 0;
}

// Forward substitution with the unit lower L, then back substitution scaled by the stored inverse
// pivots. With the factors above and b = (3,7): forward gives b2 = 7 - 2·3 = 1, back gives b2 = 1
// and b1 = (3 - 1)·0.5 = 1.
void lus_ge(AirflowState* fms, double** a, double* b, int n)
{
    fms->nLusGe++;
    // Row 1 of a unit lower L leaves b[1] as it is, so the sweep starts at 2.
    for (int i = 2; i <= n; i++) {
        double sum = b[i];
        for (int j = 1; j < i; j++) sum -= a[i][j] * b[j];
        b[i] = sum;
    }
    for (int i = n; i >= 1; i--) {
        double sum = b[i];
        for (int j = i + 1; j <= n; j++) sum -= a[i][j] * b[j];
        b[i] = sum * a[i][i];
    }
}

void ge_dump(FILE* log, double** a, int n, const char* title)
{
    if (!log) return;
    fprintf(log, "Full matrix '%s' (neqn=%d):\n", title ? title : "", n);
    fprintf(log, "row: A  1");
    for (int j = 2; j <= n; j++) fprintf(log, "%14d", j);
    fprintf(log, "\n");
    for (int i = 1; i <= n; i++) {
        fprintf(log, "%3d:", i);
        for (int j = 1; j <= n; j++) fprintf(log, "%14.6e", a[i][j]);
        fprintf(log, "\n");
    }
}

// Partial pivoting: the largest magnitude in column k at or below row k becomes the pivot, and the
// right-hand column n+1 is eliminated along with the rest.
int gaussp(AirflowState* fms, double** a, int n)
{
    LOG(fms, "gaussp:\n");
    for (int i = 1; i <= n; i++) {
        LOG(fms, " A[%d]:", i);
        for (int j = 1; j <= n + 1; j++) LOG(fms, "%12.4e", a[i][j]);
        LOG(fms, "\n");
    }
    for (int k = 1; k <= n; k++) {
        int p = k;
        for (int i = k + 1; i <= n; i++)
            if (fabs(a[i][k]) > fabs(a[p][k])) p = i;
        // The pivot is the largest in the column, so a zero here means rows k..n all have zero in
        // column k.
        if (a[p][k] == 0.0) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Zero pivot element, row %d", k);
            return 1;
        }
        // Swap values, not row pointers: the rows may share one tracked block.
        if (p != k)
            for (int j = k; j <= n + 1; j++) {
                double t = a[p][j];
                a[p][j] = a[k][j];
                a[k][j] = t;
            }
        for (int i = k + 1; i <= n; i++) {
            double l = a[i][k] / a[k][k];
            if (l == 0.0) continue;
            for (int j = k; j <= n + 1; j++) a[i][j] -= l * a[k][j];
        }
    }
    // Rows below i already hold their solutions in column n+1, so each row needs only its own
    // division.
    for (int i = n; i >= 1; i--) {
        double sum = a[i][n + 1];
        for (int j = i + 1; j <= n; j++) sum -= a[i][j] * a[j][n + 1];
        a[i][n + 1] = sum / a[i][i];
    }
    return 0;
}

int poly_fit(AirflowState* fms, double* c, const double* x, const double* y, int m, int d)
{
    // A degree-d fit needs at least d+1 points; for example, d = 2 with m = 2 returns 1.
    if (m - 1 < d) return 1;
    LOG(fms, "poly_fit:\n");
    for (int i = 1; i <= m; i++) LOG(fms, " %2d x%12.4e  y%12.4e\n", i, x[i], y[i]);
    int n = d + 1;
    double** a = static_cast<double**>(alc_mc(fms, 1, n, 1, n + 1, sizeof(double), "poly_fit"));
    // Normal equations: sum_k (sum x^(j+k)) c_k = sum y x^j, j, k = 0..d.
    for (int i = 1; i <= m; i++) {
        // pj is x^(j-1), so column k of row j accumulates x^(j+k-2); with x = 2 and n = 2, row 1
        // gains 1, 2 and row 2 gains 2, 4.
        double pj = 1.0;
        for (int j = 1; j <= n; j++) {
            double pjk = pj;
            for (int k = 1; k <= n; k++) {
                a[j][k] += pjk;
                pjk *= x[i];
            }
            a[j][n + 1] += y[i] * pj;
            pj *= x[i];
        }
    }
    int rc = gaussp(fms, a, n) ? 2 : 0;
    if (rc == 0) {
        LOG(fms, " fit: ");
        for (int k = 0; k <= d; k++) {
            // Row k+1 of the solution column is the coefficient of x^k.
            c[k] = a[k + 1][n + 1];
            LOG(fms, " %2g", c[k]);
        }
        LOG(fms, "\n");
    }
    fre_mc(fms, a, 1, n, 1, n + 1, sizeof(double));
    return rc;
}

enum { POLY_ZERO_ITMAX = 100 };

double poly_zero(AirflowState* fms, const double* c, int d, double x, double tolx, double toly)
{
    for (int it = 0; it < POLY_ZERO_ITMAX; it++) {
        double y = c[d], dy = 0.0;
        // Horner's scheme carries the derivative: dy is updated before y. For x² - 2 at x = 1 this
        // gives y = -1 and dy = 2, so the next x is 1.5.
        for (int k = d - 1; k >= 0; k--) {
            dy = dy * x + y;
            y = y * x + c[k];
        }
        // A flat spot ends the search where it stands: no step can be formed.
        if (dy == 0.0) {
            errorf(fms, WARNING, __FILE__, __LINE__, "poly_zero: zero slope at x = %g", x);
            return x;
        }
        double diff = y / dy;
        LOG(fms, "poly_zero:  x=%g  y=%g  dy=%g  diff=%g\n", x, y, dy, diff);
        x -= diff;
        // The test uses the step just taken and the residual at the previous x, and returns the
        // stepped x.
        if (fabs(diff) <= tolx && fabs(y) <= toly) return x;
    }
    errorf(fms, WARNING, __FILE__, __LINE__, "poly_zero: no convergence in %d iterations", POLY_ZERO_ITMAX);
    return x;
}
