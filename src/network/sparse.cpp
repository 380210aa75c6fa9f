// Row-indexed sparse storage: building a structure, its minimal index array, entry lookup,
// products with a vector and listings.
#include "network/sparse.h"

#include <cstring>

#include "support/heap.h"

int max0(int a, int b)
{
    return a > b ? a : b;
}

int min0(int a, int b)
{
    return a < b ? a : b;
}

// --- structure under construction -------------------------------------------------

void acolset(NetworkState* fms, ColEntry** rows, MemBlock** pool, int row, int col)
{
    // Keeps each row's list sorted by column with no repeats. A row holding 2 and 5 becomes 2, 3,
    // 5 after adding 3, and adding 5 again changes nothing.
    ColEntry** link = &rows[row];
    while (*link && (*link)->col < col) link = &(*link)->next;
    if (*link && (*link)->col == col) return;
    ColEntry* e = alc_ect<ColEntry>(fms, pool, "acolset");
    e->col = col;
    e->next = *link;
    *link = e;
}

int* acol_struct(NetworkState* fms, ColEntry* const* rows, int n, int* nelem, const char* name)
{
    // Layout: ijaS[i] is where row i's columns start, ijaS[n+1] is one past the last, and columns
    // follow from n+2. Example: n 2 with rows {1,2} and {2} gives length 6 and ijaS[1..6] = 4, 6,
    // 7, 1, 2, 2.
    int length = n + 1;
    for (int i = 1; i <= n; i++)
        for (const ColEntry* e = rows[i]; e; e = e->next) length++;
    int* ijaS = alc_vt<int>(fms, 1, length, name);
    int k = n + 2;
    for (int i = 1; i <= n; i++) {
        ijaS[i] = k;
        for (const ColEntry* e = rows[i]; e; e = e->next) ijaS[k++] = e->col;
    }
    ijaS[n + 1] = k;
    if (nelem) *nelem = length;
    return ijaS;
}

// --- minimal index array ----------------------------------------------------------

// Whether column c of row i is kept in the minimal index array.
static bool keptColumn(int i, int c, int sym)
{
    // Symmetric storage keeps only the strict lower triangle, and otherwise every off-diagonal
    // column is kept. The diagonal is never kept, since its value lives at sa[i].
    return sym ? c < i : c != i;
}

int ija_minset_count(const int* ijaS, int n, int sym)
{
    // Returns the length that ija_minset needs, counted the same way as in acol_struct.
    int count = n + 1;
    for (int i = 1; i <= n; i++)
        for (int k = ijaS[i]; k < ijaS[i + 1]; k++)
            if (keptColumn(i, ijaS[k], sym)) count++;
    return count;
}

void ija_minset(const int* ijaS, int* ija, int n, int sym)
{
    // ija must hold ija_minset_count entries. Kept columns stay in ijaS order, so rows remain
    // sorted for sa_find.
    int pos = n + 2;
    for (int i = 1; i <= n; i++) {
        ija[i] = pos;
        for (int k = ijaS[i]; k < ijaS[i + 1]; k++)
            if (keptColumn(i, ijaS[k], sym)) ija[pos++] = ijaS[k];
    }
    ija[n + 1] = pos;
}

// --- lookup and products ----------------------------------------------------------

int sa_find(const int* ija, int row, int col)
{
    // The diagonal sits at the row's own index, and off-diagonal columns are binary searched,
    // which relies on the sorted rows acolset builds. 0 means absent and is never a valid index.
    if (row == col) return row;
    int lo = ija[row], hi = ija[row + 1] - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (ija[mid] == col) return mid;
        if (ija[mid] < col)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 0;
}

// x = A b with every off-diagonal entry stored. x and b must be distinct arrays.
void sa_mlt_xaab(const double* sa, const int* ija, const double* b, double* x, int n)
{
    for (int i = 1; i <= n; i++) {
        double sum = sa[i] * b[i];
        for (int k = ija[i]; k < ija[i + 1]; k++) sum += sa[k] * b[ija[k]];
        x[i] = sum;
    }
}

void sa_mlt_xasb(const double* sa, const int* ija, const double* b, double* x, int n)
{
    // Every x is set here before the loop below adds to any of them, because each stored a(i,j)
    // also stands for a(j,i) and adds to x[j].
    for (int i = 1; i <= n; i++) x[i] = sa[i] * b[i];
    for (int i = 1; i <= n; i++)
        for (int k = ija[i]; k < ija[i + 1]; k++) {
            int j = ija[k];
            x[i] += sa[k] * b[j];
            x[j] += sa[k] * b[i];
        }
}

void sa_mlt_xatb(const double* sa, const int* ija, const double* b, double* x, int n)
{
    // Transposed product: entry a(i,k) adds a(i,k) b[i] to x[k].
    for (int i = 1; i <= n; i++) x[i] = sa[i] * b[i];
    for (int i = 1; i <= n; i++)
        for (int k = ija[i]; k < ija[i + 1]; k++) x[ija[k]] += sa[k] * b[i];
}

// --- listings ---------------------------------------------------------------------

enum { SHOW_MAX = 4094 };  // widest structure drawn: one line holds n + 2 characters

// Ruler of n + 2 characters; the "+" marks fall on columns 10, 20, ...
static void showRuler(FILE* log, int n, char* line)
{
    // '+' falls on character 0 and on every tenth one after it. line must hold n + 3 characters.
    for (int p = 0; p <= n + 1; p++) line[p] = p % 10 ? '-' : '+';
    line[n + 2] = '\0';
    fprintf(log, "%s\n", line);
}

void sa_show(FILE* log, int n, const int* ijaS)
{
    // The limit keeps n + 3 characters within the stack buffers.
    if (!log || n < 0 || n > SHOW_MAX) return;
    // Column c of the drawing is character c; 0 and n + 1 are the frame.
    char cur[SHOW_MAX + 3], prev[SHOW_MAX + 3];
    memset(prev, ' ', sizeof prev);
    int nonzero = 0, fill = 0;
    showRuler(log, n, cur);
    for (int i = 1; i <= n; i++) {
        memset(cur, ' ', (size_t)n + 2);
        int first = i;
        for (int k = ijaS[i]; k < ijaS[i + 1]; k++) {
            int c = ijaS[k];
            if (c < 1 || c > n) continue;
            if (cur[c] == ' ') nonzero++;
            cur[c] = '*';
            first = min0(first, c);
        }
        // Fill of the skyline: the row's envelope left of the diagonal, the column's above it.
        for (int c = first + 1; c < i; c++)
            if (cur[c] == ' ') {
                cur[c] = '+';
                fill++;
            }
        // A blank below a mark in the row above counts as fill. An entry at (2,5) marks column 5
        // in rows 3 and 4 and stops at row 5, its diagonal.
        for (int c = i + 1; c <= n; c++)
            if (cur[c] == ' ' && prev[c] != ' ') {
                cur[c] = '+';
                fill++;
            }
        cur[0] = cur[n + 1] = i % 10 ? '|' : '+';
        cur[n + 2] = '\0';
        fprintf(log, "%s\n", cur);
        // prev keeps the fill marks too, so they carry down the column.
        memcpy(prev, cur, (size_t)n + 2);
    }
    showRuler(log, n, cur);
    fprintf(log, "\n");
    fprintf(log, "%d by %d matrix, %d non-zeroes, %d fill\n\n", n, n, nonzero, fill);
}

void sa_dump(FILE* log, const double* sa, const int* ija, int n, const char* title)
{
    if (!log) return;
    fprintf(log, "Sparse array '%s' (rowCt=%d):\n", title ? title : "", n);
    fprintf(log, "row: (col el)+ [diag el] (col el)+\n");
    for (int i = 1; i <= n; i++) {
        fprintf(log, "%d:", i);
        int k = ija[i];
        // Columns below the diagonal print first, then the diagonal from sa[i], then the rest;
        // this order relies on sorted rows.
        for (; k < ija[i + 1] && ija[k] < i; k++) fprintf(log, " (%d %12.5e)", ija[k], sa[k]);
        fprintf(log, " [%14.7e]", sa[i]);
        for (; k < ija[i + 1]; k++) fprintf(log, " (%d %12.5e)", ija[k], sa[k]);
        fprintf(log, "\n");
    }
}
