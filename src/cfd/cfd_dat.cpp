// The field output for Tecplot (".dat", ASCII point format): a header once per run, then one
// zone per output with a record per grid point, z outermost and x innermost. The case may
// choose fewer variables and fewer outputs (its FIELDS and FIELDTIMES lines).
#include <unistd.h>

#include <cstring>

#include "cfd/cfd.h"
#include "results/resfile.h"
#include "support/error.h"
#include "support/timeconv.h"

// The variables after X, Y, Z in the file's order; the contaminants follow.
static const char* const FIELD_NAMES[] = {"BLANK", "OBJECTS", "T", "P", "VIS", "U", "V", "W", "VTT"};
enum { FIELD_FLOW = 9 };

static bool chosen(const CfdRun* r, int v)
{
    return !r->fieldSome || r->fieldVar[v];
}

// The variables a contaminant zone shares with a full one: X, Y, Z and the chosen flow ones.
static int sharedCount(const CfdRun* r)
{
    int n = 3;
    for (int v = 0; v < FIELD_FLOW; v++)
        n += chosen(r, v);
    return n;
}

static int chosenContaminants(const CfdRun* r)
{
    int n = 0;
    for (int m = 1; m <= r->nc; m++)
        n += chosen(r, FIELD_FLOW + m - 1);
    return n;
}

static void header(FILE* fp, const CfdRun* r)
{
    fprintf(fp, "TITLE=\"%s\"\n", r->title);
    if (!r->fieldSome) {
        fprintf(fp, "VARIABLES = \"X\",\"Y\",\"Z\",\"BLANK\",\"OBJECTS\",\"T\",\"P\",\"VIS\",\n");
        fprintf(fp, "\"U\",\"V\",\"W\",\"VTT\"");
        for (int m = 1; m <= r->nc; m++)
            fprintf(fp, ",\"C%d\"", m);
    } else {
        fprintf(fp, "VARIABLES = \"X\",\"Y\",\"Z\"");
        for (int v = 0; v < FIELD_FLOW; v++)
            if (chosen(r, v)) fprintf(fp, ",\"%s\"", FIELD_NAMES[v]);
        for (int m = 1; m <= r->nc; m++)
            if (chosen(r, FIELD_FLOW + m - 1)) fprintf(fp, ",\"C%d\"", m);
    }
    fprintf(fp, "\n");
    // Object numbers in the field index these labels: inlets, outlets, then blocks.
    fprintf(fp, "CUSTOMLABELS ");
    for (int n = 1; n <= r->nin; n++)
        fprintf(fp, "\"%s\",", r->in[n].name);
    for (int n = 1; n <= r->nout; n++)
        fprintf(fp, "\"%s\",", r->out[n].name);
    for (int b = 1; b <= r->nbl; b++)
        fprintf(fp, "\"%s\",", r->bl[b].name);
    fprintf(fp, "\n");
}

// Keeping the last output only: the file goes back to an earlier end before the next zone.
static void cutTo(CfdState* fms, CfdFile* f, long at)
{
    if (fflush(f->fp) != 0 || ftruncate(f->res->fd, at) != 0 || fseek(f->fp, at, SEEK_SET) != 0)
        error(fms, FATAL, __FILE__, __LINE__, "Unable to keep the last output of the CFD field file", "");
}

static FILE* begin(CfdState* fms, CfdRun* r)
{
    FILE* fp = cfd_open(fms, &r->dat, ".dat");
    if (!r->datHeader) {
        header(fp, r);
        r->datHeadEnd = ftell(fp);
    }
    r->datHeader = 1;
    return fp;
}

// At the run's start, at every output interval of simulated time (the listing step, or the
// case's FIELDTIMES) and at the run's end, once per step however often the coupling solves it.
int cfd_dat_due(CfdState* fms, int* last)
{
    const CfdRun* r = fms->cfdRun;
    int every = r->fieldEvery > 0 ? r->fieldEvery : r->outInterval * fms->time_step;
    bool due = fms->stepCount == 0 || (every > 0 && fms->stepEndTime % every == 0) ||
               (fms->dayofy == fms->endDate && fms->stepEndTime >= fms->endTime);
    if (!due || *last == fms->stepCount + 1) return 0;
    *last = fms->stepCount + 1;
    return 1;
}

void cfd_dat_write(CfdState* fms, int seconds)
{
    CfdRun* r = fms->cfdRun;
    FILE* fp = begin(fms, r);
    if (r->fieldLast) {
        cutTo(fms, &r->dat, r->datHeadEnd);
        r->datZones = 0;
    }
    cfd_bal(fms, "Writing Tecplot file(DAT) at iteration %d...\n", r->iter);
    char when[16];
    timestr(fms, seconds, when);
    fprintf(fp, "ZONE T=\"Time %s\", I=%3d, J=%3d, K=%3d, F=POINT\n", when, r->ni + 2, r->nj + 2, r->nk + 2);
    r->datFlowZone = ++r->datZones;
    for (int k = 1; k <= r->nk + 2; k++)
        for (int j = 1; j <= r->nj + 2; j++)
            for (int i = 1; i <= r->ni + 2; i++) {
                fprintf(fp, "%15.6le %15.6le %15.6le\n", r->X[i], r->Y[j], r->Z[k]);
                // The ground layer stays visible: the floor is shown.
                bool edge = k == r->nk + 2 || i == 1 || i == r->ni + 2 || j == 1 || j == r->nj + 2;
                if (!r->fieldSome) {
                    if (edge)
                        fprintf(fp, "0 ");
                    else
                        fprintf(fp, "%15ld\n", (long)r->ICELL[i][j][k]);
                    fprintf(fp, "%15d\n", r->OBJECTNM[i][j][k]);
                    fprintf(fp, "%15.6le %15.6le %15.6le %15.6le\n", r->T[i][j][k] - 273.0, r->P[i][j][k],
                            r->VIS[i][j][k], r->UP[i][j][k]);
                    fprintf(fp, "%15.6le %15.6le %15.6le\n", r->VP[i][j][k], r->WP[i][j][k], r->VTT[i][j][k]);
                    for (int m = 1; m <= r->nc; m++)
                        fprintf(fp, " %15.6le", r->C[m][i][j][k]);
                    if (r->nc > 0) fprintf(fp, "\n");
                    continue;
                }
                // The chosen variables on one line.
                if (chosen(r, 0)) fprintf(fp, " %ld", edge ? 0L : (long)r->ICELL[i][j][k]);
                if (chosen(r, 1)) fprintf(fp, " %d", r->OBJECTNM[i][j][k]);
                double*** flow[] = {r->T, r->P, r->VIS, r->UP, r->VP, r->WP, r->VTT};
                for (int v = 2; v < FIELD_FLOW; v++)
                    if (chosen(r, v)) fprintf(fp, " %15.6le", flow[v - 2][i][j][k] - (v == 2 ? 273.0 : 0.0));
                for (int m = 1; m <= r->nc; m++)
                    if (chosen(r, FIELD_FLOW + m - 1)) fprintf(fp, " %15.6le", r->C[m][i][j][k]);
                fprintf(fp, "\n");
            }
    cfd_flushed(fms, &r->dat);
    r->datFlowEnd = ftell(fp);
    // The slices are written with every field output.
    if (r->nsl[0] + r->nsl[1] + r->nsl[2] > 0) cfd_out_write(fms);
}

// The contaminant fields alone: the other variables are shared with the first zone in a
// transient run and, in a steady run, with the flow field they were solved in (the last full zone).
void cfd_dat_ctm(CfdState* fms, int seconds)
{
    CfdRun* r = fms->cfdRun;
    if (r->fieldSome && chosenContaminants(r) == 0) return;
    FILE* fp = begin(fms, r);
    // Only the last output: the contaminants of the last flow zone replace those before.
    if (r->fieldLast && r->datFlowZone > 0) {
        cutTo(fms, &r->dat, r->datFlowEnd);
        r->datZones = r->datFlowZone;
    }
    char when[16];
    timestr(fms, seconds, when);
    int shared = r->cfdSteady && r->datFlowZone > 0 ? r->datFlowZone : 1;
    fprintf(fp, "ZONE T=\"Time %s\", I=%3d, J=%3d, K=%3d, F=POINT, VARSHARELIST = ([1-%d]=%d)\n", when,
            r->ni + 2, r->nj + 2, r->nk + 2, sharedCount(r), shared);
    r->datZones++;
    for (int k = 1; k <= r->nk + 2; k++)
        for (int j = 1; j <= r->nj + 2; j++)
            for (int i = 1; i <= r->ni + 2; i++) {
                for (int m = 1; m <= r->nc; m++)
                    if (chosen(r, FIELD_FLOW + m - 1)) fprintf(fp, " %15.6le", r->C[m][i][j][k]);
                fprintf(fp, "\n");
            }
    cfd_flushed(fms, &r->dat);
}

// The optional lines after the last value, read on the first reading of a run:
//   FIELDS T,U,V,W,C1    the variables written after X, Y, Z (all when the line is absent)
//   FIELDTIMES LAST      only the last output: the last flow field and its contaminants
//   FIELDTIMES 600       an unsteady run's field output every 600 s (the listing step else)
void cfd_read_field_choices(CfdState* fms)
{
    CfdRun* r = fms->cfdRun;
    r->fieldSome = 0;
    memset(r->fieldVar, 0, sizeof r->fieldVar);
    r->fieldLast = r->fieldEvery = 0;
    char line[CFD_LINE];
    while (cfd_next_line(fms, line, sizeof line)) {
        char* p = line;
        while (*p == ' ' || *p == '\t')
            p++;
        if (!strncmp(p, "FIELDTIMES", 10) && (p[10] == ' ' || p[10] == '\t')) {
            char word[32] = "";
            sscanf(p + 10, "%31s", word);
            int every = 0;
            char rest = 0;
            if (!strcmp(word, "LAST"))
                r->fieldLast = 1;
            else if (sscanf(word, "%d%c", &every, &rest) == 1 && every > 0)
                // Whole time steps, at least one.
                r->fieldEvery = fms->time_step > 0 ? (every < fms->time_step ? fms->time_step
                                                                            : every / fms->time_step * fms->time_step)
                                                   : every;
            else {
                cfd_place(fms);
                errorf(fms, FATAL, __FILE__, __LINE__,
                       "CFD input file error: FIELDTIMES takes LAST or an interval in seconds above 0, not \"%s\"",
                       word);
            }
        } else if (!strncmp(p, "FIELDS", 6) && (p[6] == ' ' || p[6] == '\t')) {
            r->fieldSome = 1;
            // strtok_r: instances of the unit may read their cases side by side in one process.
            char* save = nullptr;
            for (char* name = strtok_r(p + 6, ", \t", &save); name; name = strtok_r(nullptr, ", \t", &save)) {
                int v = -1;
                for (int n = 0; n < FIELD_FLOW; n++)
                    if (!strcmp(name, FIELD_NAMES[n])) v = n;
                int m = 0;
                char rest = 0;
                if (v < 0 && sscanf(name, "C%d%c", &m, &rest) == 1 && m >= 1 && m <= r->nc) v = FIELD_FLOW + m - 1;
                if (v < 0) {
                    cfd_place(fms);
                    errorf(fms, FATAL, __FILE__, __LINE__,
                           "CFD input file error: FIELDS names %s, which is none of BLANK, OBJECTS, T, P, VIS, U, "
                           "V, W, VTT%s",
                           name, r->nc == 0 ? "" : r->nc == 1 ? ", C1" : ", C1 .. C<number of contaminants>");
                }
                r->fieldVar[v] = true;
            }
        }
    }
}
