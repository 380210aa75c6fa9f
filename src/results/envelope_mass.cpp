// Envelope mass accounting. Mass leaving is carried at the upstream node's mass fractions;
// mass entering at the fractions the transport itself gives that link's outdoor end, which
// may be a wind-pressure file's per-opening values rather than the ambient node's.
#include "results/envelope_mass.h"

#include "controls/occupancy.h"
#include "network/airnet.h"
#include "project/components.h"
#include "project/run_modes.h"
#include "results/cex_file.h"
#include "support/heap.h"
#include "support/log.h"
#include "transport/cse.h"
#include "transport/filter.h"

// A link is on the envelope when the ambient node is at either end; with no ambient node, no link
// qualifies.
static bool onEnvelope(const ResultsState* fms, const AirLink* l)
{
    return fms->ambt && (l->nodeN == fms->ambt || l->nodeM == fms->ambt);
}

// The system whose three paths include this one; 0 when none does.
static int systemOf(const ResultsState* fms, const AirLink* l)
{
    // Only path links can belong to a system, so terminals and leaks give 0. Null entries of
    // AhsLst are skipped, and the first system that lists the path number wins.
    if (l->styp != LINK_PATH || !fms->AhsLst) return 0;
    for (int i = 1; i <= fms->nahs; i++) {
        const Ahs* a = fms->AhsLst[i];
        if (!a) continue;
        for (int k = 0; k < 3; k++)
            if (a->pathNr[k] == l->s_nr) return a->nr;
    }
    return 0;
}

// The envelope links are always counted into nenvp. The lists and arrays are allocated only when
// there is at least one such link and the summary or a listing is on, so later code tests the
// pointers before using them.
void EnvListsCsmCex_setup(ResultsState* fms)
{
    int n = 0;
    for (const AirLink* l = fms->linkList; l; l = l->next)
        if (onEnvelope(fms, l)) n++;
    fms->env.nenvp = n;
    bool listing = fms->bcexres || fms->dcexres;
    if (n > 0 && (fms->csmOut || listing)) {
        fms->env.EnvPaths_All = alc_vt<AirLink*>(fms, 1, n, "EnvPaths_All");
        int i = 0;
        // The second pass fills EnvPaths_All 1..n in the same link-list order the count used.
        for (AirLink* l = fms->linkList; l; l = l->next)
            if (onEnvelope(fms, l)) fms->env.EnvPaths_All[++i] = l;
        int nc = fms->nctm;
        if (nc > 0) {
            // The per-species arrays are 0-based over nctm; with no species, none of them is
            // allocated.
            fms->env.Env_MdotOut_step = alc_vt<double>(fms, 0, nc - 1, "Env_MdotOut_step");
            fms->env.Env_MdotIn_step = alc_vt<double>(fms, 0, nc - 1, "Env_MdotIn_step");
            fms->env.Env_MassOut_sum = alc_vt<double>(fms, 0, nc - 1, "Env_MassOut_sum");
            fms->env.Env_MassIn_sum = alc_vt<double>(fms, 0, nc - 1, "Env_MassIn_sum");
            if (listing) fms->env.Env_MassOut_list = alc_vt<double>(fms, 0, nc - 1, "Env_MassOut_list");
            if (fms->dcexres)
                fms->env.Env_MassPath =
                    static_cast<double**>(alc_mc(fms, 0, nc - 1, 1, n, sizeof(double), "Env_MassPath"));
        }
        if (fms->dcexres) {
            // The column heads name an exhaust path by its system, and the systems' list is
            // gone by the time the listings are opened.
            fms->env.EnvPaths_Ahs = alc_vt<int>(fms, 1, n, "EnvPaths_Ahs");
            for (int k = 1; k <= n; k++) fms->env.EnvPaths_Ahs[k] = systemOf(fms, fms->env.EnvPaths_All[k]);
        }
    }
    // Env_Time starts at 0 whether or not anything was allocated.
    fms->env.Env_Time = 0.0;
    LOG(fms, "  %d envelope paths|terminals|leaks for CSM/CEX\n", n);
}

void EnvListsCsmCex_free(ResultsState* fms)
{
    int n = fms->env.nenvp, nc = fms->nctm;
    // Everything is freed with the bounds used at setup, so nctm and nenvp must be unchanged since
    // then.
    fre_vt(fms, fms->env.EnvPaths_All, 1, n);
    fre_vt(fms, fms->env.EnvPaths_Ahs, 1, n);
    fre_vt(fms, fms->env.Env_MdotOut_step, 0, nc - 1);
    fre_vt(fms, fms->env.Env_MdotIn_step, 0, nc - 1);
    fre_vt(fms, fms->env.Env_MassOut_sum, 0, nc - 1);
    fre_vt(fms, fms->env.Env_MassIn_sum, 0, nc - 1);
    fre_vt(fms, fms->env.Env_MassOut_list, 0, nc - 1);
    if (fms->env.Env_MassPath) fre_mc(fms, fms->env.Env_MassPath, 0, nc - 1, 1, n, sizeof(double));
    // Env_MassPath is set to null and nenvp to 0 after release.
    fms->env.Env_MassPath = nullptr;
    fms->env.nenvp = 0;
}

// The fractions a flow entering from the ambient carries at this link.
static const double* inflowFractions(const AirLink* l, bool fromN)
{
    const AirNode* amb = fromN ? l->nodeN : l->nodeM;
    // srcN or srcM, when set, holds the transport's fractions for that outdoor end; otherwise the
    // ambient node's own Mf is used.
    const double* src = fromN ? l->srcN : l->srcM;
    return src ? src : amb->Mf;
}

void sum_ambient_compute(ResultsState* fms, double dt)
{
    int nc = fms->nctm;
    // Without the lists, species or step arrays nothing is booked, but Env_Time still advances by
    // dt.
    if (!fms->env.EnvPaths_All || nc <= 0 || !fms->env.Env_MdotOut_step) {
        fms->env.Env_Time += dt;
        return;
    }
    double* in = fms->env.Env_MdotIn_step;
    double* out = fms->env.Env_MdotOut_step;
    // The step rates are cleared on every call, while the sums below keep growing.
    for (int c = 0; c < nc; c++) in[c] = out[c] = 0.0;
    double** byPath = fms->env.Env_MassPath;
    const AirNode* amb = fms->ambt;
    for (int k = 1; k <= fms->env.nenvp; k++) {
        const AirLink* l = fms->env.EnvPaths_All[k];
        // f is the link's per-species filter factor, applied to every mass crossing the link.
        const float* f = filter_get_eff(fms, l);
        // Both Flow entries are handled alike: a positive flow runs from nodeN to nodeM, and a
        // negative one from nodeM to nodeN.
        for (int d = 0; d < 2; d++) {
            double F = l->Flow[d];
            // Example: F = 0.2, nodeM is the ambient, nodeN's fraction is 0.01 and f = 1, which
            // gives out += 0.002 and, for a per-path listing, dt·0.002 for link k.
            if (F > 0.0) {
                if (l->nodeN == amb) {
                    const double* w = inflowFractions(l, true);
                    for (int c = 0; c < nc; c++) in[c] += f[c] * F * w[c];
                }
                if (l->nodeM == amb) {
                    const double* w = l->nodeN->Mf;
                    for (int c = 0; c < nc; c++) {
                        double m = f[c] * F * w[c];
                        out[c] += m;
                        if (byPath) byPath[c][k] += dt * m;
                    }
                }
            } else if (F < 0.0) {
                // Here F is negative, so m is negative and subtracting it keeps out, in and the
                // per-path masses non-negative.
                if (l->nodeN == amb) {
                    const double* w = l->nodeM->Mf;
                    for (int c = 0; c < nc; c++) {
                        double m = f[c] * F * w[c];
                        out[c] -= m;
                        if (byPath) byPath[c][k] -= dt * m;
                    }
                }
                if (l->nodeM == amb) {
                    const double* w = inflowFractions(l, false);
                    for (int c = 0; c < nc; c++) in[c] -= f[c] * F * w[c];
                }
            }
        }
    }
    // Rates become masses by multiplying by dt; Env_MassOut_list, when present, accumulates the
    // outflow just as the sum does.
    for (int c = 0; c < nc; c++) {
        fms->env.Env_MassOut_sum[c] += dt * out[c];
        fms->env.Env_MassIn_sum[c] += dt * in[c];
        if (fms->env.Env_MassOut_list) fms->env.Env_MassOut_list[c] += dt * out[c];
    }
    fms->env.Env_Time += dt;
}

void process_mf_results(ResultsState* fms)
{
    // Source and sink totals for both entries of css, bls and dvr come first, then occupant
    // sources, then the exchange part.
    for (int g = 0; g < 2; g++) sumCseGenRemoveMass(fms, fms->css[g], fms->bls[g], fms->dvr[g], fms->dt);
    sumOccSourceMass(fms);
    process_mf_exchange(fms);
}

void process_mf_exchange(ResultsState* fms)
{
    // Exposures are stepped even when contaminants are not simulated, because this call comes
    // before the early return.
    if (fms->nExposures > 0) exposures_step(fms);
    if (!simulatesContaminants(fms)) return;
    bool listing = fms->bcexres || fms->dcexres;
    // The filter loading listing needs the loadings tracked, as the contaminant summary does.
    if (fms->csmOut || fms->filterLoading) sum_filter_compute(fms, fms->time_step);
    if (fms->csmOut || listing) sum_ambient_compute(fms, fms->dt);
    // The listing line is written only after this step's ambient sums are in.
    if (listing) writeCex_stepEnd(fms, fms->stepEndTime);
}
