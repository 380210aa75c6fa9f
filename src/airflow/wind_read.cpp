/*
 * Reads the wind pressure profile section: a count, then for each profile its point count, type,
 * name and description words and its angle-coefficient pairs. These go into Wpf records taken from
 * the caller's block pool and indexed by the 1-based WpfLst. Each profile is then prepared for its
 * evaluation type. A spline gets periodic cubic segment coefficients from wp_ccspl and a
 * trigonometric one gets sums and differences from wp_htrig. Any other type, a spline whose fit
 * fails, or angles out of order leave the profile linear. Reading stops after a profile once any
 * project error has been counted.
 */
#include "airflow/wind_read.h"

#include <cmath>

#include "project/section.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/log.h"
#include "support/nxt.h"
#include "support/pool_array.h"
#include "airflow/airflow_state.h"

static const double SPLN_EPS = 2.220446049250313e-16;

static float tidy(double v)
{
    // Residues below 1e-12 in magnitude become exactly 0 before narrowing to float.
    return std::fabs(v) < 1e-12 ? 0.0f : static_cast<float>(v);
}

// The second derivatives M_i solve h(i-1) M(i-1) + 2 (h(i-1) + h(i)) M(i) + h(i) M(i+1) = 6 (d(i)
// - d(i-1)) with indices taken cyclically. The first and last rows therefore have corner entries,
// and the system is solved by dense elimination without row exchanges. For n = 3 and two
// 180-degree intervals the rows are 720 M0 + 360 M1 and 360 M0 + 720 M1.
int wp_ccspl(AirflowState* fms, int n, const float* x, const float* y, WpSeg* seg)
{
    if (n < 3) {
        error(fms, ERROR, __FILE__, __LINE__, "too few data points for spline", "");
        return 0;
    }
    // Periodicity is tested by exact equality of the first and last coefficients.
    if (y[n - 1] != y[0]) {
        error(fms, ERROR, __FILE__, __LINE__, " Wind pressure profile data is not periodic", "");
        return 0;
    }
    for (int i = 0; i < n - 1; i++) {
        if (!(x[i + 1] > x[i])) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Wind pressure profile angles must increase, at %g",
                   x[i + 1]);
            return 0;
        }
    }

    // Second derivatives M_0..M_{m-1}, m = n-1, with M_{n-1} = M_0: a cyclic system, solved dense.
    int m = n - 1;
    auto h = [&](int i) { return static_cast<double>(x[i + 1]) - x[i]; };
    auto d = [&](int i) { return (static_cast<double>(y[i + 1]) - y[i]) / h(i); };
    double** A = static_cast<double**>(alc_mc(fms, 1, m, 1, m, sizeof(double), "spln-c"));
    double* S = alc_vt<double>(fms, 1, m, "spln-S");
    for (int i = 0; i < m; i++) {
        int prev = (i + m - 1) % m;
        int next = (i + 1) % m;
        A[i + 1][prev + 1] += h(prev); // += : with two unknowns both neighbours are one column
        A[i + 1][i + 1] += 2.0 * (h(prev) + h(i));
        A[i + 1][next + 1] += h(i);
        S[i + 1] = 6.0 * (d(i) - d(prev));
    }

    int ok = 1;
    for (int k = 1; k <= m && ok; k++) {
        double piv = A[k][k];
        if (std::fabs(piv) < SPLN_EPS) {
            // An exact zero pivot stops the fit and makes the function return 0; a tiny one only
            // warns.
            if (piv == 0.0) {
                errorf(fms, ERROR, __FILE__, __LINE__, "Zero on the diagonal, row %d", k);
                ok = 0;
                break;
            }
            errorf(fms, WARNING, __FILE__, __LINE__, "Near zero on the diagonal, row %d", k);
        }
        for (int i = k + 1; i <= m; i++) {
            double f = A[i][k] / piv;
            if (f == 0.0) continue;
            for (int j = k; j <= m; j++)
                A[i][j] -= f * A[k][j];
            S[i] -= f * S[k];
        }
    }
    if (ok) {
        // Back substitution overwrites S with the second derivatives M.
        for (int k = m; k >= 1; k--) {
            double s = S[k];
            for (int j = k + 1; j <= m; j++)
                s -= A[k][j] * S[j];
            S[k] = s / A[k][k];
        }
        for (int i = 0; i < m; i++) {
            double Mi = S[i + 1];
            // For the last segment the index wraps to M_0, the periodic end condition.
            double Mn = S[(i + 1) % m + 1];
            double hi = h(i);
            seg[i].x = x[i];
            seg[i].s0 = tidy(y[i]);
            // Gives the slope at the segment start, half the second derivative, and a third term
            // that carries the change of second derivative over the segment.
            seg[i].s1 = tidy(d(i) - (2.0 * Mi + Mn) * hi / 6.0);
            seg[i].s2 = tidy(Mi / 2.0);
            seg[i].s3 = tidy((Mn - Mi) / (6.0 * hi));
        }
        // seg[m] carries the last point as a constant, so all n entries are set.
        seg[m] = WpSeg{x[m], y[m], 0.0f, 0.0f, 0.0f};
    }

    fre_vt(fms, S, 1, m);
    fre_mc(fms, A, 1, m, 1, m, sizeof(double));
    return ok;
}

// Points are scanned in order for angles within 0.01 of 0, 90, 180, 270 and 360. The target moves
// on only after a match, so the angles must come in that order, and a further match at 450 also
// makes the count wrong. The value at 360 is not used. Values 1, 0, -1, 0, 1 give trig = 0, 2, 0,
// 0.
int wp_htrig(int n, const float* x, const float* y, float* trig)
{
    double v[5];
    double target = 0.0;
    int found = 0;
    for (int i = 0; i < n; i++) {
        if (std::fabs(x[i] - target) <= 0.01) {
            if (found < 5) v[found] = y[i];
            found++;
            target += 90.0;
        }
    }
    if (found != 5) return 0;
    trig[0] = static_cast<float>(v[0] + v[2]);
    trig[1] = static_cast<float>(v[0] - v[2]);
    trig[2] = static_cast<float>(v[1] + v[3]);
    trig[3] = static_cast<float>(v[1] - v[3]);
    return 1;
}

// Reads the points of one profile and prepares its evaluation.
static void readProfile(AirflowState* fms, MemBlock** pool, Wpf* w)
{
    char word[4096];
    w->npts = readI2(fms, 0);
    w->type = readI2(fms, 0);
    nxtwrd(fms, word, 0, sizeof word); // name, not kept
    nxtwrd(fms, word, 3, sizeof word); // description, not kept
    int n = w->npts > 0 ? w->npts : 0;
    if (n > 0) {
        w->azm = pool_arrayt<float>(fms, pool, n, "azm");
        w->coef = pool_arrayt<float>(fms, pool, n, "coef");
        for (int j = 0; j < n; j++) {
            w->azm[j] = readR4(fms, 1);
            w->coef[j] = readR4(fms, 0);
        }
    }

    // Errors are counted before the checks, so the point-count error below is added only when the
    // checks and the fit raised no error of their own.
    int errs = prj_errors(fms);
    // Every evaluation searches the angles in order.
    for (int j = 0; j + 1 < n; j++) {
        if (!(w->azm[j + 1] > w->azm[j])) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Wind pressure profile %d: angles must increase, at %g",
                   w->nr, w->azm[j + 1]);
            // The early return leaves the profile linear and skips the point-count check.
            w->type = WPF_LINEAR;
            return;
        }
    }
    if (w->type == WPF_SPLINE) {
        w->seg = n > 0 ? pool_arrayt<WpSeg>(fms, pool, n, "aa") : nullptr;
        if (!wp_ccspl(fms, n, w->azm, w->coef, w->seg)) {
            w->type = WPF_LINEAR;
            w->seg = nullptr;
        }
    } else if (w->type == WPF_TRIG) {
        wp_htrig(n, w->azm, w->coef, w->trig); // without the five angles the coefficients stay 0
    } else {
        w->type = WPF_LINEAR;
    }
    if (w->type == WPF_LINEAR && n < 2 && prj_errors(fms) == errs)
        errorf(fms, ERROR, __FILE__, __LINE__, "Wind pressure profile %d needs at least 2 points, has %d",
               w->nr, n);
}

// A count below 0 or above nxt_remaining is reported and read as 0.
int wind_read(AirflowState* fms, MemBlock** pool)
{
    int n = readIX(fms, 1);
    if (n < 0 || n > nxt_remaining(fms)) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Invalid wind pressure profile count: %d", n);
        n = 0;
    }
    fms->nwpf = n;
    fms->WpfLst = n > 0 ? alc_vt<Wpf*>(fms, 1, n, "WpfLst") : nullptr;

    for (int i = 1; i <= n; i++) {
        Wpf* w = alc_ect<Wpf>(fms, pool, "wpf");
        fms->WpfLst[i] = w;
        w->nr = i;
        prj_record_number(fms, "Wind", i);
        readProfile(fms, pool, w);
        if (prj_errors(fms) > 0) break;
    }

    prj_section_end(fms, "WindP Profile");
    return n;
}

void wind_free_list(AirflowState* fms)
{
    fre_vt(fms, fms->WpfLst, 1, fms->nwpf);
}
