// The user-defined boundary file (".UCD") of a CFD zone: per face of each inlet of negative
// kind, the mass flow through it, and the inlet's temperature. Its layout is described in
// docs/cfd-case-file.md.
#include <cstring>

#include "cfd/cfd.h"
#include "support/error.h"
#include "support/place.h"

static const double KELVIN = 273.0; // the case file's own offset

static int cellCount(const CfdRange& q)
{
    return (q.hi[0] - q.lo[0] + 1) * (q.hi[1] - q.lo[1] + 1) * (q.hi[2] - q.lo[2] + 1);
}

// The next line without its line end; 0 at the end of the file.
static int nextLine(FILE* fp, char* line, size_t size)
{
    if (!fgets(line, (int)size, fp)) return 0;
    line[strcspn(line, "\r\n")] = '\0';
    return 1;
}

// One "UCDINLET" section after its label: the name, the face count and temperature, the flows.
static void section(CfdState* fms, FILE* fp, const char* path)
{
    CfdRun* r = fms->cfdRun;
    char name[CFD_LINE];
    if (!nextLine(fp, name, sizeof name)) {
        place_at_stream(fms, path, fp);
        errorf(fms, FATAL, __FILE__, __LINE__, "CFD user-defined boundary file %s: inlet name expected", path);
    }
    CfdOpening* o = nullptr;
    for (int n = 1; n <= r->nin && !o; n++)
        if (r->in[n].kind < 0 && !strcmp(r->in[n].name, name)) o = &r->in[n];
    if (!o) {
        place_at_stream(fms, path, fp);
        errorf(fms, FATAL, __FILE__, __LINE__,
               "CFD user-defined boundary file %s: the case has no inlet %s of negative kind", path, name);
    }
    int faces = 0;
    double t = 0.0;
    if (fscanf(fp, " %d ,%lf", &faces, &t) != 2) {
        place_at_stream(fms, path, fp);
        errorf(fms, FATAL, __FILE__, __LINE__,
               "CFD user-defined boundary file %s: face count and temperature of inlet %s expected", path, name);
    }
    int want = cellCount(o->lb);
    if (faces != want) {
        place_at_stream(fms, path, fp);
        errorf(fms, FATAL, __FILE__, __LINE__,
               "CFD user-defined boundary file %s: inlet %s has %d faces, the file gives %d", path, name, want,
               faces);
    }
    o->type = CFD_FLOW;
    o->T = t + KELVIN;
    o->mass = 0.0;
    for (int f = 0; f < faces; f++) {
        double m;
        if (fscanf(fp, " %lf", &m) != 1) {
            place_at_stream(fms, path, fp);
            errorf(fms, FATAL, __FILE__, __LINE__,
                   "CFD user-defined boundary file %s: flow of face %d of inlet %s expected", path, f + 1, name);
        }
        r->ucdFlow[o->ucdFirst + f] = m;
        o->mass += m;
        int comma = fscanf(fp, " ,"); // values are separated by commas or white space
        (void)comma;
    }
    char rest[CFD_LINE];
    nextLine(fp, rest, sizeof rest);
}

void cfd_read_ucd(CfdState* fms)
{
    CfdRun* r = fms->cfdRun;
    int total = 0;
    for (int n = 1; n <= r->nin; n++)
        if (r->in[n].kind < 0) {
            r->in[n].ucdFirst = total + 1;
            total += cellCount(r->in[n].lb);
        }
    if (total == 0) return;
    if (total > r->capUcd) {
        fre_vt(fms, r->ucdFlow, 1, r->capUcd);
        r->ucdFlow = alc_vt<double>(fms, 1, total, "cfd-ucd");
        r->capUcd = total;
    }
    char path[RESFILE_PATH];
    cfd_path(r, ".UCD", path, sizeof path);
    FILE* fp = fopen(path, "r");
    if (!fp) error(fms, FATAL, __FILE__, __LINE__, "Unable to locate user-defined boundary file ", path, "");
    char line[CFD_LINE];
    while (nextLine(fp, line, sizeof line))
        if (!strcmp(line, "UCDINLET")) section(fms, fp, path);
    fclose(fp);
    for (int n = 1; n <= r->nin; n++)
        if (r->in[n].kind < 0 && r->in[n].type != CFD_FLOW)
            errorf(fms, FATAL, __FILE__, __LINE__, "CFD user-defined boundary file %s gives no values for inlet %s",
                   path, r->in[n].name);
}
