// The engine's functions for hosts are declared twice: in the public header, in C, and in the
// engine's own headers. Here the compiler compares the two for every function engine.h declares
// (the list is read from it by the build) and refuses one whose parameters or result differ in
// anything but the part of the run record an engine function takes: a host passes its
// FlowmirState*, and every part of the record begins at the record's address.
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <type_traits>

#include "flowmir/fmi.h"
#include "flowmir/flowmir.h"

#include "airflow/afe_models.h"
#include "airflow/afe_read.h"
#include "airflow/afsolve.h"
#include "airflow/dense.h"
#include "airflow/linsolve.h"
#include "airflow/pressures.h"
#include "airflow/skyline.h"
#include "airflow/spline.h"
#include "airflow/vecops.h"
#include "airflow/wind_read.h"
#include "bldgtest/bldgtest.h"
#include "boundary/bracket.h"
#include "boundary/ctm_file.h"
#include "boundary/weather.h"
#include "boundary/wpc_file.h"
#include "cfd/cfd.h"
#include "cfd/cpl.h"
#include "controls/ctrl.h"
#include "controls/occupancy.h"
#include "controls/schedule.h"
#include "controls/valfile.h"
#include "cosim/bridge.h"
#include "cosim/cosim.h"
#include "engine/driver.h"
#include "engine/restart.h"
#include "engine/siminit.h"
#include "engine/simloop.h"
#include "network/gpskca.h"
#include "network/mat_init.h"
#include "network/profile.h"
#include "network/sim_data.h"
#include "network/sparse.h"
#include "project/prj_read.h"
#include "results/cex_file.h"
#include "results/envelope_mass.h"
#include "results/exposure_file.h"
#include "results/extremes.h"
#include "results/results_files.h"
#include "results/results_step.h"
#include "results/simfile.h"
#include "results/sqlite_out.h"
#include "results/srf_file.h"
#include "results/sts_files.h"
#include "results/summary_ach.h"
#include "support/console.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/heap.h"
#include "support/log.h"
#include "support/nxt.h"
#include "support/paths.h"
#include "support/strutil.h"
#include "support/timeconv.h"
#include "transport/cse.h"
#include "transport/cse_kinds.h"
#include "transport/cvode.h"
#include "transport/filter.h"
#include "transport/mfsystem.h"
#include "transport/sasn.h"
#include "transport/sts.h"
#include "engine/state.h"

// The public declarations as C++ ones in their own namespace, beside the engine's.
typedef struct AfMat AfMat;
struct AirLink;
struct Bracket;
struct CfdRange;
struct ColEntry;
struct CseInstance;
struct CseSink;
struct CsfPoint;
struct CtrlNode;
struct DaySchedule;
struct Exposure;
struct FmcvJacIntfc;
struct MemBlock;
struct MfSystem;
struct OccSource;
struct Skyline;
struct SparseSolver;
struct StsDuct;
struct WpSeg;
struct _exception;
struct _generic_N_Vector;
struct _generic_SUNMatrix;
namespace pub {
#define FLOWMIR_ENGINE_H_CXX
#include "flowmir/engine.h"
#undef FLOWMIR_ENGINE_H_CXX
}

namespace {

// A public declaration's type with the record's pointer taken as one to part P (any part of the
// chain, or the record itself), and the records the header declares for itself as the engine's.
template <class P, class T> struct As { using type = T; };
template <class P> struct As<P, FlowmirState*> { using type = P*; };
template <class P> struct As<P, const FlowmirState*> { using type = const P*; };
template <class P> struct As<P, pub::_exception*> { using type = _exception*; };
template <class P> struct As<P, pub::_generic_N_Vector*> { using type = _generic_N_Vector*; };
template <class P> struct As<P, pub::_generic_SUNMatrix*> { using type = _generic_SUNMatrix*; };
template <class P, class R, class... A> struct As<P, R(A...)> {
    using type = typename As<P, R>::type(typename As<P, A>::type...);
};
template <class P, class R, class... A> struct As<P, R(A..., ...)> {
    using type = typename As<P, R>::type(typename As<P, A>::type..., ...);
};
template <class P, class R, class... A> struct As<P, R (*)(A...)> {
    using type = typename As<P, R(A...)>::type*;
};
template <class P, class R, class... A> struct As<P, R (*)(A..., ...)> {
    using type = typename As<P, R(A..., ...)>::type*;
};

template <class... P> struct Parts {};
using AllParts = Parts<CommonState, ProjectState, NetworkState, BoundaryState, AirflowState, ControlsState,
                       TransportState, ResultsState, CfdState, FlowmirState>;

// The engine declares the function with the public header's type for one part of the record:
// an engine function of that name and type exists (the name may have C++ overloads beside it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
#define FLOWMIR_SAME(name)                                                                              \
    static_assert([]<class... P>(Parts<P...>) {                                                         \
        return (requires { static_cast<typename As<P, decltype(pub::name)>::type*>(&::name); } || ...); \
    }(AllParts{}), "engine.h declares " #name " otherwise than the engine");
#include "engine_names.inc"
#undef FLOWMIR_SAME
#pragma GCC diagnostic pop

}  // namespace
