// The CFD record of a run and its arrays: allocated once, on the first reading of the case,
// and kept until the run ends so that later solutions continue from the fields.
#include <cstring>

#include "cfd/cfd_solve.h"
#include "support/error.h"
#include "support/heap.h"

// The field arrays, allocated and released together.
static const struct {
    // Each entry pairs the allocator's label with a member pointer, so cfd_alloc and cfd_free loop
    // over the same list; a field added here is both allocated and released.
    const char* label;
    double*** CfdRun::*field;
} FIELDS[] = {
    {"U", &CfdRun::U},         {"V", &CfdRun::V},
    {"W", &CfdRun::W},         {"P", &CfdRun::P},
    {"PP", &CfdRun::PP},       {"T", &CfdRun::T},
    {"VIS", &CfdRun::VIS},     {"UP", &CfdRun::UP},
    {"VP", &CfdRun::VP},       {"WP", &CfdRun::WP},
    {"VTT", &CfdRun::VTT},     {"UOLD", &CfdRun::UOLD},
    {"VOLD", &CfdRun::VOLD},   {"WOLD", &CfdRun::WOLD},
    {"POLD", &CfdRun::POLD},   {"TOLD", &CfdRun::TOLD},
    {"US", &CfdRun::US},       {"VS", &CfdRun::VS},
    {"WS", &CfdRun::WS},       {"TS", &CfdRun::TS},
    {"AE", &CfdRun::AE},       {"AW", &CfdRun::AW},
    {"AN", &CfdRun::AN},       {"AS", &CfdRun::AS},
    {"AT", &CfdRun::AT},       {"AB", &CfdRun::AB},
    {"AP", &CfdRun::AP},       {"BS", &CfdRun::BS},
    {"SP", &CfdRun::SP},       {"DX", &CfdRun::DX},
    {"DY", &CfdRun::DY},       {"DZ", &CfdRun::DZ},
    {"STORE", &CfdRun::STORE}, {"fms->cfd.psaved", &CfdRun::psaved},
    {"opencoe", &CfdRun::opencoe}, {"opencoesv", &CfdRun::opencoesv},
};

// Contaminants count from 1, so index 0 holds no label; labels exist for five contaminants.
static const char* const C_LABEL[] = {"", "C1", "C2", "C3", "C4", "C5"};
static const char* const COLD_LABEL[] = {"", "C1OLD", "C2OLD", "C3OLD", "C4OLD", "C5OLD"};

CfdRun* cfd_run(CfdState* fms)
{
    // The record is created on the first call, and every later call returns the same one.
    if (!fms->cfdRun) {
        CfdRun* r = static_cast<CfdRun*>(alc_e(fms, sizeof(CfdRun), "cfd-run"));
        // Zeroing leaves every array pointer null and allocated at 0, so cfd_free skips what was
        // never made.
        memset(static_cast<void*>(r), 0, sizeof *r);
        // Until the coupling says otherwise: a steady solution of the flow and the contaminants.
        r->cfdSteady = r->runFlow = r->runCtm = 1;
        fms->cfdRun = r;
    }
    return fms->cfdRun;
}

static int lineLength(const CfdRun* r)
{
    // This is the longest grid line plus two boundary layers: ni 10, nj 40, nk 5 gives 42, the
    // length of the line-solver scratch arrays.
    int n = r->ni > r->nj ? r->ni : r->nj;
    return (n > r->nk ? n : r->nk) + 2;
}

static double*** field(CfdState* fms, const CfdRun* r, const char* label)
{
    // Arrays run from 1 to n+2 in each direction: the interior cells 2..n+1 and one boundary layer
    // on each side.
    return static_cast<double***>(
        alc_ac(fms, 1, r->ni + 2, 1, r->nj + 2, 1, r->nk + 2, sizeof(double), label));
}

static void releaseField(CfdState* fms, const CfdRun* r, double***& f)
{
    if (f) fre_ac(fms, f, 1, r->ni + 2, 1, r->nj + 2, 1, r->nk + 2, sizeof(double));
    // The pointer is cleared so a released field is not released twice.
    f = nullptr;
}

void cfd_alloc(CfdState* fms)
{
    CfdRun* r = fms->cfdRun;
    // Runs once per run. ni, nj, nk and nc must be set before it, and cfd_free releases with the
    // same values, so they must not change in between.
    if (r->allocated) return;
    int ni2 = r->ni + 2, nj2 = r->nj + 2, nk2 = r->nk + 2;
    r->DELX = alc_vt<double>(fms, 1, ni2, "DELX");
    r->DELY = alc_vt<double>(fms, 1, nj2, "DELY");
    r->DELZ = alc_vt<double>(fms, 1, nk2, "DELZ");
    r->XF = alc_vt<double>(fms, 1, ni2, "XF");
    r->YF = alc_vt<double>(fms, 1, nj2, "YF");
    r->ZF = alc_vt<double>(fms, 1, nk2, "ZF");
    r->X = alc_vt<double>(fms, 1, ni2, "X");
    r->Y = alc_vt<double>(fms, 1, nj2, "Y");
    r->Z = alc_vt<double>(fms, 1, nk2, "Z");
    r->DELXC = alc_vt<double>(fms, 1, ni2, "DELXC");
    r->DELYC = alc_vt<double>(fms, 1, nj2, "DELYC");
    r->DELZC = alc_vt<double>(fms, 1, nk2, "DELZC");
    r->AREX = static_cast<double**>(alc_mc(fms, 1, nj2, 1, nk2, sizeof(double), "AREX"));
    r->AREY = static_cast<double**>(alc_mc(fms, 1, ni2, 1, nk2, sizeof(double), "AREY"));
    r->AREZ = static_cast<double**>(alc_mc(fms, 1, ni2, 1, nj2, sizeof(double), "AREZ"));
    r->VOL = field(fms, r, "VOL");
    // ICELL is nonzero for a cell inside a block, which the solvers hold at rest or pin with a
    // large aP.
    r->ICELL = static_cast<int***>(alc_ac(fms, 1, ni2, 1, nj2, 1, nk2, sizeof(int), "ICELL"));
    r->OBJECTNM = static_cast<int***>(alc_ac(fms, 1, ni2, 1, nj2, 1, nk2, sizeof(int), "OBJECTNM"));
    for (const auto& f : FIELDS)
        r->*f.field = field(fms, r, f.label);
    for (int m = 1; m <= r->nc; m++) {
        r->C[m] = field(fms, r, C_LABEL[m]);
        r->COLD[m] = field(fms, r, COLD_LABEL[m]);
    }
    // The scratch vectors a and b serve as the P and Q arrays of each line sweep.
    int n = lineLength(r);
    r->a = alc_vt<double>(fms, 1, n, "a");
    r->b = alc_vt<double>(fms, 1, n, "b");
    r->c = alc_vt<double>(fms, 1, n, "c");
    r->d = alc_vt<double>(fms, 1, n, "d");
    r->allocated = 1;
}

// Fields at rest at the initial temperature, viscosity of still air, the contaminants at the
// initial mass fractions (the coupled zone's).
void cfd_init_fields(CfdState* fms)
{
    // Every point, the boundary layers included, gets T0 in T, TOLD and TS, the viscosity rho·nu,
    // and each contaminant's c0[m] in C and COLD.
    CfdRun* r = fms->cfdRun;
    for (int i = 1; i <= r->ni + 2; i++)
        for (int j = 1; j <= r->nj + 2; j++)
            for (int k = 1; k <= r->nk + 2; k++) {
                r->T[i][j][k] = r->TOLD[i][j][k] = r->TS[i][j][k] = r->T0;
                r->VIS[i][j][k] = r->rho * r->nu;
                for (int m = 1; m <= r->nc; m++)
                    r->C[m][i][j][k] = r->COLD[m][i][j][k] = r->c0[m];
            }
}

// Releases a vector indexed 1..n; the n given must match its allocation.
template <class T> static void releaseVector(CfdState* fms, T*& v, int n)
{
    fre_vt(fms, v, 1, n);
}

// Does nothing when no record exists. Otherwise it closes the case file, releases the grid arrays
// only if cfd_alloc ran, and always releases the growable lists.
void cfd_free(CfdState* fms)
{
    CfdRun* r = fms->cfdRun;
    if (!r) return;
    if (r->caseFp) fclose(r->caseFp);
    if (r->allocated) {
        int ni2 = r->ni + 2, nj2 = r->nj + 2, nk2 = r->nk + 2;
        releaseVector(fms, r->DELX, ni2);
        releaseVector(fms, r->DELY, nj2);
        releaseVector(fms, r->DELZ, nk2);
        releaseVector(fms, r->XF, ni2);
        releaseVector(fms, r->YF, nj2);
        releaseVector(fms, r->ZF, nk2);
        releaseVector(fms, r->X, ni2);
        releaseVector(fms, r->Y, nj2);
        releaseVector(fms, r->Z, nk2);
        releaseVector(fms, r->DELXC, ni2);
        releaseVector(fms, r->DELYC, nj2);
        releaseVector(fms, r->DELZC, nk2);
        fre_mc(fms, r->AREX, 1, nj2, 1, nk2, sizeof(double));
        fre_mc(fms, r->AREY, 1, ni2, 1, nk2, sizeof(double));
        fre_mc(fms, r->AREZ, 1, ni2, 1, nj2, sizeof(double));
        releaseField(fms, r, r->VOL);
        fre_ac(fms, r->ICELL, 1, ni2, 1, nj2, 1, nk2, sizeof(int));
        fre_ac(fms, r->OBJECTNM, 1, ni2, 1, nj2, 1, nk2, sizeof(int));
        for (const auto& f : FIELDS)
            releaseField(fms, r, r->*f.field);
        for (int m = 1; m <= r->nc; m++) {
            releaseField(fms, r, r->C[m]);
            releaseField(fms, r, r->COLD[m]);
        }
        int n = lineLength(r);
        releaseVector(fms, r->a, n);
        releaseVector(fms, r->b, n);
        releaseVector(fms, r->c, n);
        releaseVector(fms, r->d, n);
        cfd_mg_free(fms);
    }
    // These lists are released with their capacity fields, whether or not the grid arrays were
    // allocated.
    fre_vt(fms, r->in, 1, r->capIn);
    fre_vt(fms, r->out, 1, r->capOut);
    fre_vt(fms, r->bl, 1, r->capBl);
    fre_vt(fms, r->tw, 1, r->capTw);
    fre_vt(fms, r->qw, 1, r->capQw);
    fre_vt(fms, r->ucdFlow, 1, r->capUcd);
    for (int d = 0; d < 3; d++)
        fre_vt(fms, r->sl[d], 1, r->capSl[d]);
    fre_e(fms, r, sizeof(CfdRun), "cfd-run");
    // With the pointer cleared, the next cfd_run call creates a fresh record.
    fms->cfdRun = nullptr;
}
