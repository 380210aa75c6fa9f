// The CFD solver on the lid-driven cavity: accuracy against the tables of Ghia, Ghia & Shin
// (1982) on several grids with the observed order, and the cost per outer iteration split by
// equation. Single-threaded, processor time.
//
//   bench_cfd                      Re 100 on 32, 64 and 128 cells, Re 400 on 128
//   bench_cfd --re 1000 --n 256    one case
//   options: --mg (multigrid pressure correction), --line (its line smoother),
//            --itmax N, --tol T, --dir D (scratch folder, default /tmp), --profile (the
//            profiles at the tables' stations)
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cfd/cfd_solve.h"
#include "cfd_case.h"
#include "engine/state.h"
#include "flowmir/flowmir.h"
#include "results/resfile.h"

// Stations of the tables: y on the vertical centreline (u), x on the horizontal one (v).
static const double YS[17] = {0,      0.0547, 0.0625, 0.0703, 0.1016, 0.1719, 0.2813, 0.4531, 0.5,
                              0.6172, 0.7344, 0.8516, 0.9531, 0.9609, 0.9688, 0.9766, 1};
static const double XS[17] = {0,      0.0625, 0.0703, 0.0781, 0.0938, 0.1563, 0.2266, 0.2344, 0.5,
                              0.8047, 0.8594, 0.9063, 0.9453, 0.9531, 0.9609, 0.9688, 1};
// The v tables are the paper's; the value of Re 400 at x = 0.9063 is not at hand (NAN) and
// that station is left out of its maximum.
struct Reference {
    int re;
    double u[17], v[17];
};
static const Reference REF[] = {
    {100,
     {0, -0.03717, -0.04192, -0.04775, -0.06434, -0.10150, -0.15662, -0.21090, -0.20581, -0.13641, 0.00332,
      0.23151, 0.68717, 0.73722, 0.78871, 0.84123, 1},
     {0, 0.09233, 0.10091, 0.10890, 0.12317, 0.16077, 0.17507, 0.17527, 0.05454, -0.24533, -0.22445, -0.16914,
      -0.10313, -0.08864, -0.07391, -0.05906, 0}},
    {400,
     {0, -0.08186, -0.09266, -0.10338, -0.14612, -0.24299, -0.32726, -0.17119, -0.11477, 0.02135, 0.16256,
      0.29093, 0.55892, 0.61756, 0.68439, 0.75837, 1},
     {0, 0.18360, 0.19713, 0.20920, 0.22965, 0.28124, 0.30203, 0.30174, 0.05186, -0.38598, -0.44993, NAN,
      -0.22847, -0.19254, -0.15663, -0.12146, 0}},
    {1000,
     {0, -0.18109, -0.20196, -0.22220, -0.29730, -0.38289, -0.27805, -0.10648, -0.06080, 0.05702, 0.18719,
      0.33304, 0.46604, 0.51117, 0.57492, 0.65928, 1},
     {0, 0.27485, 0.29012, 0.30353, 0.32627, 0.37095, 0.33075, 0.32235, 0.02526, -0.31966, -0.42665, -0.51550,
      -0.39188, -0.33714, -0.27669, -0.21388, 0}},
};

struct Options {
    int re = 100, n = 0, mg = 0, line = 0, itmax = 20000, profile = 0, room = 0;
    double tol = 1e-7;
    std::string dir = "/tmp";
};

struct Outcome {
    int n, iters;
    double eu, ev, cpu, perIter, perCell;
    double split[6];
    long long tracked, peakKb;
    double us[17], vs[17]; // the profiles at the tables' stations
};

// Linear interpolation of values at positions pos[lo..hi] (increasing) at x.
static double interp(const double* pos, const double* val, int lo, int hi, double x)
{
    if (x <= pos[lo]) return val[lo];
    for (int i = lo; i < hi; i++)
        if (x <= pos[i + 1]) return val[i] + (val[i + 1] - val[i]) * (x - pos[i]) / (pos[i + 1] - pos[i]);
    return val[hi];
}

static std::string cavityCase(int re, int n, int itmax, double tol)
{
    CfdCaseSpec c;
    c.title = "Lid-driven cavity";
    c.n[0] = c.n[1] = n;
    c.itmax = itmax;
    c.tol = tol;
    c.rho = 1.0;
    c.nu = 1.0 / re;
    c.relax[0] = c.relax[1] = 0.8;
    c.relax[3] = 0.3;
    c.twalls.push_back(cfdWall(1, n, n, n, 1, 1, "20,1,0,0"));
    c.pref[0] = c.pref[1] = n / 2 + 1;
    c.mon[0] = c.mon[1] = n / 2 + 1;
    return cfdCaseText(c);
}

static double cpuNow()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

// A state whose project is dir/name, for a case of the zone named zone.
static FlowmirState* caseState(const Options& o, const char* name, const char* zone)
{
    FlowmirState* fms = static_cast<FlowmirState*>(calloc(1, sizeof(FlowmirState)));
    initFlowmirState(fms);
    snprintf(fms->_pdir, sizeof fms->_pdir, "%s/", o.dir.c_str());
    snprintf(fms->_prjname, sizeof fms->_prjname, "%s", name);
    fms->quiet = 1;
    fms->cfdMultigrid = o.mg;
    fms->cfdMgLineSmoother = o.line;
    cfd_run(fms)->runCtm = 0;
    cfd_set_base(fms, zone);
    return fms;
}

static void endState(FlowmirState* fms)
{
    resfile_commit_all(fms);
    cfd_free(fms);
    if (fms->_UNXT) fclose(fms->_UNXT);
    if (fms->logFile) fclose(fms->logFile);
    free(fms);
}

static void writeCase(const std::string& path, const std::string& text)
{
    FILE* f = fopen(path.c_str(), "w");
    if (!f) {
        perror(path.c_str());
        exit(1);
    }
    fputs(text.c_str(), f);
    fclose(f);
}

static Outcome runCavity(const Options& o, int n)
{
    writeCase(o.dir + "/cavity_Cavity.CFD", cavityCase(o.re, n, o.itmax, o.tol));
    FlowmirState* fms = caseState(o, "cavity", "Cavity");
    CfdRun* r = fms->cfdRun;
    r->timing = 1;
    double t0 = cpuNow();
    flow(fms, 0);
    double cpu = cpuNow() - t0;
    Outcome out{};
    out.n = n;
    out.iters = r->iter;
    out.cpu = cpu;
    out.perIter = cpu / r->iter;
    out.perCell = out.perIter / ((double)n * n);
    for (int k = 0; k < 6; k++)
        out.split[k] = r->cpu[k] / r->iter;
    out.tracked = (long long)(fms->bytesAllocated - fms->bytesFreed);
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    out.peakKb = ru.ru_maxrss;
    // u on x = 0.5 (a face column when n is even), v on y = 0.5.
    std::vector<double> py(n + 2), pu(n + 2), px(n + 2), pv(n + 2);
    int iu = n / 2 + 2, jv = n / 2 + 2;
    for (int j = 1; j <= n + 2; j++) {
        py[j - 1] = r->Y[j];
        pu[j - 1] = j == n + 2 ? 1.0 : r->U[iu][j][2];
    }
    for (int i = 1; i <= n + 2; i++) {
        px[i - 1] = r->X[i];
        pv[i - 1] = r->V[i][jv][2];
    }
    const Reference* ref = nullptr;
    for (auto& rf : REF)
        if (rf.re == o.re) ref = &rf;
    for (int s = 0; s < 17; s++) {
        out.us[s] = interp(py.data(), pu.data(), 0, n + 1, YS[s]);
        out.vs[s] = interp(px.data(), pv.data(), 0, n + 1, XS[s]);
    }
    out.eu = out.ev = -1;
    if (ref) {
        out.eu = out.ev = 0;
        for (int s = 0; s < 17; s++) {
            out.eu = fmax(out.eu, fabs(interp(py.data(), pu.data(), 0, n + 1, YS[s]) - ref->u[s]));
            if (!std::isnan(ref->v[s]))
                out.ev = fmax(out.ev, fabs(interp(px.data(), pv.data(), 0, n + 1, XS[s]) - ref->v[s]));
            if (o.profile)
                printf("  y %.4f u %9.5f (table %9.5f)   x %.4f v %9.5f (table %9.5f)\n", YS[s],
                       interp(py.data(), pu.data(), 0, n + 1, YS[s]), ref->u[s], XS[s],
                       interp(px.data(), pv.data(), 0, n + 1, XS[s]), ref->v[s]);
        }
    }
    endState(fms);
    return out;
}

static void report(const Options& o, const Outcome& x)
{
    long long points = (long long)(x.n + 2) * (x.n + 2) * 3;
    printf("Re %d, grid %d x %d x 1 (%lld points), %s, tol %.0e\n", o.re, x.n, x.n, points,
           o.mg ? (o.line ? "multigrid, line smoother" : "multigrid, point smoother") : "line sweeps", o.tol);
    printf("  outer iterations %d, total %.3f s, per iteration %.3f ms, per cell and iteration %.3f us\n", x.iters,
           x.cpu, 1e3 * x.perIter, 1e6 * x.perCell);
    printf("  per iteration: U %.3f ms, V %.3f ms, W %.3f ms, pressure %.3f ms, energy %.3f ms, viscosity %.3f ms\n",
           1e3 * x.split[0], 1e3 * x.split[1], 1e3 * x.split[2], 1e3 * x.split[3], 1e3 * x.split[4],
           1e3 * x.split[5]);
    printf("  tracked memory %lld bytes (%.0f bytes per point), peak resident %lld kB\n", x.tracked,
           (double)x.tracked / points, x.peakKb);
    if (x.eu >= 0) printf("  max error against the tables: u %.5f, v %.5f (of the lid speed)\n", x.eu, x.ev);
}

// The two-dimensional room of IEA Annex 20: 9 m long, 3 m high, a 0.168 m inlet slot under
// the ceiling, a 0.48 m outlet at the floor of the opposite wall, u0 = 0.455 m/s (Re 5000 on
// the slot), the zero-equation model. Prints u/u0 on the vertical line x = H.
static void annexRoom(const Options& o)
{
    const double H = 3.0, L = 9.0, h = 0.168, t = 0.48, u0 = 0.455, rho = 1.2;
    const int ni = 72, nInlet = 4, nOutlet = 6, nMid = 30;
    CfdCaseSpec c;
    c.title = "IEA Annex 20 room";
    c.laminar = false;
    c.L[0] = L;
    c.L[1] = H;
    c.n[0] = ni;
    c.n[1] = nOutlet + nMid + nInlet;
    for (int j = 0; j < nOutlet; j++)
        c.widths[1].push_back(t / nOutlet);
    for (int j = 0; j < nMid; j++)
        c.widths[1].push_back((H - h - t) / nMid);
    for (int j = 0; j < nInlet; j++)
        c.widths[1].push_back(h / nInlet);
    c.nu = u0 * h / 5000.0;
    c.rho = rho;
    c.itmax = o.itmax;
    c.tol = o.tol;
    c.relax[0] = c.relax[1] = 0.5;
    c.relax[3] = 0.5;
    c.fts[0] = c.fts[1] = 1.0;
    char in[128];
    snprintf(in, sizeof in, "0,1,%.17g,0,0,%.17g,20", u0, rho * u0 * h);
    int nj = c.n[1];
    c.inlets.push_back(cfdOpening("Inlet", 1, 1, nj - nInlet + 1, nj, 1, 1, in));
    c.outlets.push_back(cfdOpening("Outlet", ni, ni, 1, nOutlet, 1, 1, "0,2,0,1,0.5,20"));
    c.pref[0] = c.pref[1] = 2;
    writeCase(o.dir + "/room_Room.CFD", cfdCaseText(c));
    FlowmirState* fms = caseState(o, "room", "Room");
    CfdRun* r = fms->cfdRun;
    double t0 = cpuNow();
    flow(fms, 0);
    double cpu = cpuNow() - t0;
    printf("IEA Annex 20 room, grid %d x %d, outer iterations %d, continuity ratio %.2e, %.2f s\n", ni, nj, r->iter,
           r->rcRef > 0 ? r->rc / r->rcRef : 0.0, cpu);
    // x = H lies on the face after 24 of the 72 cells of 0.125 m.
    int iu = 2 + (int)lround(H / (L / ni));
    printf("  y/H     u/u0   (x = H = %.3f m)\n", r->XF[iu - 1]);
    for (int j = 2; j <= nj + 1; j++)
        printf("  %.4f  %7.4f\n", r->Y[j] / H, r->U[iu][j][2] / u0);
    endState(fms);
}

int main(int argc, char** argv)
{
    Options o;
    for (int a = 1; a < argc; a++) {
        std::string s = argv[a];
        auto next = [&]() { return a + 1 < argc ? argv[++a] : (char*)"0"; };
        if (s == "--re") o.re = atoi(next());
        else if (s == "--n") o.n = atoi(next());
        else if (s == "--mg") o.mg = 1;
        else if (s == "--line") o.line = 1;
        else if (s == "--itmax") o.itmax = atoi(next());
        else if (s == "--tol") o.tol = atof(next());
        else if (s == "--dir") o.dir = next();
        else if (s == "--profile") o.profile = 1;
        else if (s == "--room") o.room = 1;
        else {
            fprintf(stderr, "unknown option %s\n", s.c_str());
            return 2;
        }
    }
    if (o.room) {
        annexRoom(o);
        return 0;
    }
    if (o.n > 0) {
        report(o, runCavity(o, o.n));
        return 0;
    }
    std::vector<Outcome> runs;
    for (int n : {32, 64, 128}) {
        runs.push_back(runCavity(o, n));
        report(o, runs.back());
    }
    // The order from the three grids themselves: the change of the profiles from one grid to
    // the next falls as h^p (the tables, themselves from a 129-point grid, cannot show it).
    double du[2] = {0, 0}, dv[2] = {0, 0};
    for (int k = 0; k < 2; k++)
        for (int s = 0; s < 17; s++) {
            du[k] = fmax(du[k], fabs(runs[k].us[s] - runs[k + 1].us[s]));
            dv[k] = fmax(dv[k], fabs(runs[k].vs[s] - runs[k + 1].vs[s]));
        }
    printf("Observed order from the grids 32, 64, 128 (largest change of the profiles at the stations):\n");
    printf("  u: %.5f then %.5f, order %.2f;  v: %.5f then %.5f, order %.2f\n", du[0], du[1], log(du[0] / du[1]) / log(2.0),
           dv[0], dv[1], log(dv[0] / dv[1]) / log(2.0));
    return 0;
}
