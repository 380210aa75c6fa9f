// The two airflow element sections of the project file: path elements and duct elements.
#ifndef FLOWMIR_AIRFLOW_AFE_READ_H
#define FLOWMIR_AIRFLOW_AFE_READ_H

#include "airflow/afe.h"
#include "support/heap.h"

// Reads one element section into AfeLst/nafe (duct 0) or DfeLst/ndfe (duct 1), records from
// *pool; cirdal 1 for a file written by Cirdal. Returns the element count.
extern "C" int afelmt_read(FlowmirState* fms, MemBlock** pool, int duct, int cirdal);

// Releases the two index arrays; the element records stay in their block list.
void afe_free_lists(FlowmirState* fms);

// --- The readers of the kinds table (AfeRead), one per data record: each takes the values
// after the element's description into a record from *pool. ---
void* afe_read_plr(FlowmirState* fms, MemBlock** pool, const Afe* e);      // AfePlr
void* afe_read_bid(FlowmirState* fms, MemBlock** pool, const Afe* e);      // AfeBid
void* afe_read_jwa(FlowmirState* fms, MemBlock** pool, const Afe* e);      // AfeJwa
void* afe_read_qfr(FlowmirState* fms, MemBlock** pool, const Afe* e);      // AfeQfr
void* afe_read_dor(FlowmirState* fms, MemBlock** pool, const Afe* e);      // AfeDor
void* afe_read_pl2(FlowmirState* fms, MemBlock** pool, const Afe* e);      // AfePl2
void* afe_read_cnf(FlowmirState* fms, MemBlock** pool, const Afe* e);      // AfeCnf
void* afe_read_fan(FlowmirState* fms, MemBlock** pool, const Afe* e);      // AfeFan
void* afe_read_csf(FlowmirState* fms, MemBlock** pool, const Afe* e);      // AfeCsf
void* afe_read_sup(FlowmirState* fms, MemBlock** pool, const Afe* e);      // AfeSup
void* afe_read_dwc(FlowmirState* fms, MemBlock** pool, const Afe* e);      // AfeDwc
void* afe_read_dct_plr(FlowmirState* fms, MemBlock** pool, const Afe* e);  // DctPlr
void* afe_read_dct_fqcn(FlowmirState* fms, MemBlock** pool, const Afe* e); // DctFqcn
void* afe_read_dct_fan(FlowmirState* fms, MemBlock** pool, const Afe* e);  // DctFan
void* afe_read_dct_cnf(FlowmirState* fms, MemBlock** pool, const Afe* e);  // DctCnf
void* afe_read_dct_bid(FlowmirState* fms, MemBlock** pool, const Afe* e);  // DctBid
void* afe_read_dct_csf(FlowmirState* fms, MemBlock** pool, const Afe* e);  // DctCsf
// The duct block every duct record ends with, for a duct kind's reader.
void afe_read_duct_block(FlowmirState* fms, DuctBlock* d);

#endif
