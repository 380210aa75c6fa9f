// The building as an FMI 2.0 co-simulation unit: its variables (one table that the export and
// the instance share), the archive the host writes, and the zip container it goes in.
#ifndef FLOWMIR_COSIM_FMU_H
#define FLOWMIR_COSIM_FMU_H

#include <string>
#include <utility>
#include <vector>

#include "engine/state.h"

// What a variable is, and the fmi function behind it.
enum FmuKind {
    FV_AMB_T, FV_AMB_P, FV_AMB_W, FV_WIND_SPEED, FV_WIND_DIR, FV_AMB_MF,
    FV_ZONE_T, FV_ZONE_W, FV_ZONE_ADD, FV_JCT_T, FV_CTRL_IN, FV_AHS_OA, FV_PATH_SUPPLY,
    FV_ZONE_P, FV_ZONE_MF, FV_PATH_F0, FV_PATH_F1, FV_TERM_F, FV_LEAK_F, FV_CTRL_OUT,
    FV_OUTPUT_FOLDER,
    FV_NKINDS
};

struct FmuKindInfo {
    const char* causality;  // "input", "output" or "parameter"
    const char* unit;       // "" for none
    const char* description;
};
extern const FmuKindInfo fmu_kinds[FV_NKINDS];

// One scalar variable; value references are the positions in the table, from 1.
struct FmuVar {
    std::string name;
    int kind;
    int i, j;      // zone, path, junction, terminal, leak, system or control index (from 1); species (from 0)
    double start;  // inputs
};

// The co-simulation unit a project makes.
struct FmuModel {
    std::string id;          // model identifier: the project's name as a C identifier
    std::string guid;
    int startDate, startTime, endDate, endTime, step;  // the run control's period and time step
    std::vector<FmuVar> vars;
    // The boundary files the project names: its line that names each, and the file's name in
    // the resources.
    std::vector<std::pair<int, std::string>> inputs;
    double startSeconds() const { return (startDate - 1) * 86400.0 + startTime; }
    // The end counts on past day 365 when the period crosses the new year.
    double stopSeconds() const;
};

// The variables of a set-up record (during set-up: the project's tables are still there).
// Returns false, after an ERROR saying why, for a project an importer cannot step.
bool fmu_model(FlowmirState* fms, FmuModel& model);

// The instance's description of its unit, kept in its resources: a line of the GUID, the
// project file's name, the model identifier, the period, the boundary files ("inputs N", then
// "line name" each), then a line a variable ("kind i j start name").
std::string fmu_model_text(const FmuModel& model, const std::string& projectFile);
bool fmu_model_parse(const std::string& text, FmuModel& model, std::string& projectFile);

// A whole file's bytes; false when it cannot be read.
bool fmu_read_file(const std::string& path, std::string& data);

// A zip archive written member by member (deflated); the file appears complete or not at all.
struct ZipWriter;
ZipWriter* zip_open(const char* tempPath);
bool zip_add(ZipWriter* z, const std::string& name, const std::string& data);
// Writes the central directory and closes; false when anything failed to write.
bool zip_close(ZipWriter* z);

// With the host's --fmu: keeps the model of the project being read, and writes the archive once
// the input test has passed.
void fmu_export_collect(FlowmirState* fms);
// True when the archive was written.
bool fmu_export_write(FlowmirState* fms);

#endif
