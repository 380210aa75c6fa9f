// The CFD case file of a zone, read on every call: boundary values may change from call to
// call while the grid, and so the arrays, stay those of the first reading.
#include <cerrno>
#include <cmath>
#include <cstring>

#include "cfd/cfd.h"
#include "support/error.h"
#include "support/log.h"
#include "support/place.h"
#include "support/platform.h"

// Temperatures given in degrees C become kelvin by adding this: 20 becomes 293.
static const double KELVIN = 273.0; // the case file's own offset

void cfd_positive(CfdState* fms, double value, const char* what)
{
    // Written as a negated comparison so that NaN, which fails every comparison, is refused along
    // with zero and negative values.
    if (!(value > 0.0)) {
        cfd_place(fms);
        errorf(fms, FATAL, __FILE__, __LINE__, "CFD input file error: %s must be positive: %g", what, value);
    }
}

void cfd_not_negative(CfdState* fms, int count, const char* what)
{
    if (count < 0) {
        cfd_place(fms);
        errorf(fms, FATAL, __FILE__, __LINE__, "CFD input file error: negative number of %s: %d", what,
               count);
    }
}

// Reads n reals with commas optional between them, so "1,2 3" and "1 2 3" read alike; no comma is
// taken before the first.
static void values(CfdState* fms, double* v, int n, const char* what)
{
    for (int i = 0; i < n; i++) {
        if (i > 0) cfd_opt_comma(fms);
        v[i] = cfd_real(fms, what);
    }
}

static void grid(CfdState* fms)
{
    CfdRun* r = fms->cfdRun;
    cfd_skip(fms, 8);
    double L[3];
    values(fms, L, 3, "domain lengths");
    cfd_skip(fms, 4);
    int n[3];
    for (int d = 0; d < 3; d++) {
        if (d > 0) cfd_comma(fms, "number of cells");
        n[d] = cfd_int(fms, "number of cells");
    }
    // Bounded before any arithmetic on the counts: every field holds (n + 2) points per axis.
    const int MAX_CELLS_PER_AXIS = 4096;
    const long long MAX_POINTS = 64LL * 1024 * 1024;
    // Example: 400 x 400 x 400 cells gives 402^3 = 64,964,808 points, under the limit of
    // 67,108,864, so it fits; 410 per axis does not.
    bool fits = n[0] >= 1 && n[1] >= 1 && n[2] >= 1 && n[0] <= MAX_CELLS_PER_AXIS && n[1] <= MAX_CELLS_PER_AXIS &&
                n[2] <= MAX_CELLS_PER_AXIS;
    // The counts are widened before multiplying, since 4098^3 would overflow an int.
    if (fits && (long long)(n[0] + 2) * (n[1] + 2) * (n[2] + 2) > MAX_POINTS) fits = false;
    if (!fits) {
        cfd_place(fms);
        errorf(fms, FATAL, __FILE__, __LINE__, "CFD input file error: grid of %d x %d x %d cells", n[0], n[1],
               n[2]);
    }
    // The arrays were sized for the first reading's counts, so a later reading must match them
    // exactly.
    if (r->allocated && (n[0] != r->ni || n[1] != r->nj || n[2] != r->nk)) {
        cfd_place(fms);
        errorf(fms, FATAL, __FILE__, __LINE__,
               "CFD input file error: grid of %d x %d x %d cells, first read %d x %d x %d", n[0], n[1], n[2],
               r->ni, r->nj, r->nk);
    }
    r->ni = n[0];
    r->nj = n[1];
    r->nk = n[2];
    // Runs only after ni, nj and nk are set, because the widths below are written into the arrays
    // it provides.
    cfd_alloc(fms);
    static const char AXIS[] = "xyz";
    double* del[3] = {r->DELX, r->DELY, r->DELZ};
    for (int d = 0; d < 3; d++) {
        cfd_skip(fms, d == 0 ? 4 : 2);
        double sum = 0.0;
        for (int i = 2; i <= n[d] + 1; i++) {
            del[d][i] = cfd_real(fms, "cell width");
            // The width of a one-cell direction is not checked; axis replaces it with 1.
            if (n[d] > 1 && !(del[d][i] > 0.0)) {
                cfd_place(fms);
                errorf(fms, FATAL, __FILE__, __LINE__, "CFD input file error: cell width %c %d: %g", AXIS[d],
                       i - 1, del[d][i]);
            }
            sum += del[d][i];
        }
        if (n[d] == 1) continue;
        cfd_positive(fms, L[d], "domain length");
        // The editor writes widths rounded: allow for it, not for a missing cell.
        if (fabs(sum - L[d]) > 1e-4 * L[d]) {
            cfd_place(fms);
            errorf(fms, FATAL, __FILE__, __LINE__,
                   "CFD input file error: cell widths in %c sum to %g, domain length %g", AXIS[d], sum, L[d]);
        }
    }
    r->Lx = L[0];
    r->Ly = L[1];
    r->Lz = L[2];
    // Needs Lx, Ly and Lz set first, since axis stores the length as the last face and centre.
    cfd_grid(fms);
}

static void numerics(CfdState* fms, int coupled)
{
    CfdRun* r = fms->cfdRun;
    cfd_skip(fms, 7);
    // Five scheme numbers; only a missing first one gets this message, later ones fail through
    // cfd_int.
    if (!cfd_try_int(fms, &r->scheme[0])) {
        cfd_place(fms);
        error(fms, FATAL, __FILE__, __LINE__, "CFD input file error convective differential schemes needed",
              "");
    }
    for (int s = 1; s < 5; s++) {
        cfd_comma(fms, "convection scheme");
        r->scheme[s] = cfd_int(fms, "convection scheme");
    }

    cfd_skip(fms, 3);
    if (!coupled) {
        // Uncoupled, both temperatures come from the file in degrees C.
        r->T0 = cfd_real(fms, "initial temperature") + KELVIN;
        cfd_comma(fms, "reference temperature");
        r->Tref = cfd_real(fms, "reference temperature") + KELVIN;
    } else {
        // Coupled: the zone's temperature is the start and the buoyancy reference.
        r->T0 = r->Tref = r->zoneT;
    }
    // Must be positive because input takes beta as its reciprocal.
    cfd_positive(fms, r->Tref, "reference temperature (K)");
    cfd_skip(fms, 3);
    // Read only to pass over it; the value is not kept.
    cfd_int(fms, "value");

    cfd_skip(fms, 3);
    values(fms, r->bound, 8, "bounds");
    // Entries 6 and 7 of the eight bounds are temperatures and are moved to kelvin.
    r->bound[6] += KELVIN;
    r->bound[7] += KELVIN;

    static const char* const RELAX[] = {"under relaxation of U", "under relaxation of V",
                                        "under relaxation of W", "under relaxation of P",
                                        "under relaxation of T"};
    cfd_skip(fms, 3);
    values(fms, r->relax, 8, "under relaxation");
    // Entries 5 and 6 are forced to 1 whatever the file says; only entries 0 to 4 and 7 are
    // checked.
    r->relax[5] = r->relax[6] = 1.0;
    for (int i = 0; i < 5; i++)
        cfd_positive(fms, r->relax[i], RELAX[i]);
    if (!(r->relax[7] > 0.0)) {
        cfd_place(fms);
        error(fms, FATAL, __FILE__, __LINE__, "CFD input file error under relaxation for contaminant needed",
              "");
    }

    static const char* const FTS[] = {"false time step of U", "false time step of V", "false time step of W",
                                      "false time step of T"};
    cfd_skip(fms, 3);
    // The false time steps are read and checked only on the first call and are kept afterwards.
    if (r->calls == 0) {
        values(fms, r->fts, 7, "false time steps");
        // Entries 4 and 5 are set to 1e30, large enough to have no effect as false time steps.
        r->fts[4] = r->fts[5] = 1e30;
        for (int i = 0; i < 4; i++)
            cfd_positive(fms, r->fts[i], FTS[i]);
        if (!(r->fts[6] > 0.0)) {
            cfd_place(fms);
            error(fms, FATAL, __FILE__, __LINE__,
                  "CFD input file error false time step for contaminant needed", "");
        }
    }

    cfd_skip(fms, 3);
    // Scans forward, across lines if need be, to the first character in the set: '2' gives mode 2,
    // 'T', 't' or '1' mode 1, and 'F', 'f' or '0' mode 0.
    int c = cfd_char(fms, "Tt12Ff0", "variable false time step mode");
    r->ftsMode = (c == '2') ? 2 : strchr("Tt1", c) ? 1 : 0;
    if (r->ftsMode != 0) {
        cfd_skip(fms, 3);
        r->ftsSwitch = cfd_int(fms, "switch iteration");
        for (int i = 0; i < 7; i++) {
            cfd_comma(fms, "false time step");
            r->fts2[i] = cfd_real(fms, "false time step");
        }
        r->fts2[4] = r->fts2[5] = 1e30;
        for (int i = 0; i < 4; i++)
            cfd_positive(fms, r->fts2[i], FTS[i]);
        if (!(r->fts2[6] > 0.0)) {
            cfd_place(fms);
            error(fms, FATAL, __FILE__, __LINE__,
                  "CFD input file error variable false time step for contaminant needed", "");
        }
    }

    cfd_skip(fms, 3);
    double print = cfd_real(fms, "residual print interval");
    // Residuals are printed every so many iterations: never every 0th.
    r->printInterval = print >= 1.0 ? (int)print : 1;
}

// Reads "a,b,c"; the commas are required.
static void triple(CfdState* fms, int* v, const char* what)
{
    for (int d = 0; d < 3; d++) {
        if (d > 0) cfd_comma(fms, what);
        v[d] = cfd_int(fms, what);
    }
}

static void reports(CfdState* fms, int coupled)
{
    CfdRun* r = fms->cfdRun;
    cfd_skip(fms, 3);
    triple(fms, r->mon, "monitor cell");
    cfd_skip(fms, 3);
    triple(fms, r->pref, "pressure reference cell");
    cfd_skip(fms, 3);
    for (int a = 0; a < 2; a++) {
        if (a > 0) cfd_opt_comma(fms);
        triple(fms, r->rep[a], "result report range");
        // The first two entries of each report triple are moved to the arrays' numbering; the
        // third is kept as read.
        r->rep[a][0] += 1;
        r->rep[a][1] += 1;
    }
    static const char* const SLICES[] = {"x slices", "y slices", "z slices"};
    for (int d = 0; d < 3; d++) {
        cfd_skip(fms, 3);
        int n = cfd_int(fms, SLICES[d]);
        cfd_not_negative(fms, n, SLICES[d]);
        // Room is reserved before the count is stored. Each position gets 1 added for the boundary
        // layer, and the slice file subtracts it again.
        cfd_reserve(fms, r->sl[d], r->capSl[d], n, "cfd-slices");
        r->nsl[d] = n;
        for (int s = 1; s <= n; s++) {
            cfd_comma(fms, "slice position");
            r->sl[d][s] = cfd_int(fms, "slice position") + 1;
        }
    }
    cfd_skip(fms, 3);
    int flags[3];
    triple(fms, flags, "restart and pressure file flags");
    // Only a flag of exactly 1 switches the option on.
    r->restart = flags[0] == 1;
    r->ewc = flags[1] == 1;
    cfd_skip(fms, 7);
    r->ewcRef = cfd_real(fms, "reference value");

    cfd_skip(fms, 2);
    if (!coupled) cfd_real(fms, "value");
    cfd_skip(fms, 2);
    // Coupled, the density comes from the zone. Either way it must be positive.
    r->rho = coupled ? r->zoneRho : cfd_real(fms, "air density");
    cfd_positive(fms, r->rho, "air density");
    cfd_skip(fms, 2);
    r->nu = cfd_real(fms, "kinematic viscosity");
    cfd_positive(fms, r->nu, "kinematic viscosity");
    cfd_skip(fms, 2);
    // Read only to pass over it.
    cfd_real(fms, "value");
    cfd_skip(fms, 2);
    r->cp = cfd_real(fms, "specific heat");
    cfd_positive(fms, r->cp, "specific heat");
    cfd_skip(fms, 2);
    r->Pr = cfd_real(fms, "Prandtl number");
    cfd_positive(fms, r->Pr, "Prandtl number");
}

static void title(CfdState* fms)
{
    CfdRun* r = fms->cfdRun;
    cfd_title(fms, r->title, sizeof r->title);
    // Quotes would end the field output's title string.
    char* w = r->title;
    // Filters in place; the write pointer never passes the read pointer, so Room "A" becomes Room
    // A.
    for (const char* p = r->title; *p; p++)
        if (*p != '\'' && *p != '"') *w++ = *p;
    *w = '\0';
}

static void runValues(CfdState* fms)
{
    CfdRun* r = fms->cfdRun;
    // The time step and end time are read only to pass over them; the run's own values replace
    // them below.
    cfd_skip(fms, 10);
    cfd_real(fms, "time step");
    cfd_comma(fms, "end time");
    cfd_real(fms, "end time");
    cfd_comma(fms, "contaminant convergence factor");
    r->ctmCnvg = cfd_real(fms, "contaminant convergence factor");
    cfd_comma(fms, "contaminant iteration limit");
    r->ctmItmax = cfd_int(fms, "contaminant iteration limit");
    cfd_comma(fms, "output interval");
    cfd_int(fms, "output interval");
    // At most two more integers, each taken only when a comma precedes it.
    for (int i = 0; i < 2 && cfd_opt_comma(fms); i++)
        cfd_int(fms, "value");
    // The run's steps replace the case's. A steady run has no time step, and a listing step
    // below the time step still lists every step.
    r->dt = fms->time_step;
    r->tend = fms->endTime;
    // Example: a listing step of 600 s with a 60 s time step gives 10; a 30 s listing step gives
    // 0, raised to 1; a steady run's zero step gives 1.
    r->outInterval = fms->time_step > 0 ? fms->listStep / fms->time_step : 1;
    if (r->outInterval < 1) r->outInterval = 1;

    cfd_skip(fms, 3);
    // Only a flag of 1 turns the energy equation on.
    r->energy = cfd_int(fms, "energy equation flag") == 1;
    cfd_skip(fms, 6);
    r->tol = cfd_real(fms, "convergence tolerance");
    cfd_comma(fms, "iteration limit");
    r->itmax = cfd_int(fms, "iteration limit");
    cfd_skip(fms, 3);
    int c = cfd_char(fms, "TtFf", "laminar flow flag (T or F)");
    r->laminar = (c == 'T' || c == 't');
    // When the flow is laminar the turbulence model is not read and keeps its earlier value.
    if (!r->laminar) {
        cfd_skip(fms, 3);
        r->turbModel = cfd_int(fms, "turbulence model");
    }
}

int input(CfdState* fms, int coupled)
{
    CfdRun* r = fms->cfdRun;
    LOG(fms, "===== input() =====\n");
    cfd_bal(fms, "\nReading CFD INPUT file...\n");
    // Opened afresh on every call: a rewound stream may serve the old text from its buffer,
    // and the case may have been edited between calls.
    char path[RESFILE_PATH];
    cfd_path(r, ".CFD", path, sizeof path);
    // The previous call's stream is closed before reopening.
    if (r->caseFp) fclose(r->caseFp);
    // Regular files only: a FIFO would block the opening for ever.
    r->caseFp = platformOpenRegular(path, "r");
    if (!r->caseFp) {
        // errno is saved at once, before the calls that follow can change it.
        int why = errno;
        place_hint(fms, "the case file of a CFD zone lies beside the project, named PROJECT_ZONE.CFD");
        error(fms, FATAL, __FILE__, __LINE__, "Unable to locate input file ", path,
              why == ENOENT ? "" : ": ", why == ENOENT ? "" : platformOpenError(why), "");
    }
    r->line = 1;
    r->coupled = coupled;
    // The contaminant count is capped at CFD_MAXC.
    if (r->calls == 0) r->nc = fms->nctm < CFD_MAXC ? fms->nctm : CFD_MAXC;
    title(fms);
    runValues(fms);
    grid(fms);
    cfd_read_openings(fms);
    cfd_read_objects(fms);
    numerics(fms, coupled);
    reports(fms, coupled);
    if (r->calls == 0) cfd_read_field_choices(fms);
    r->g = 9.8055;
    // Buoyancy uses the reciprocal of the reference temperature: Tref 293 K gives about 0.00341
    // per K.
    r->beta = 1.0 / r->Tref;
    cfd_check(fms);
    cfd_read_ucd(fms);
    // Runs last because it needs the grid, the blocks and the openings read above.
    cfd_mark_cells(fms);
    r->calls++;
    return 1;
}
