// The two airflow element sections of the project file: path elements and duct elements.
#ifndef FLOWMIR_AIRFLOW_AFE_READ_H
#define FLOWMIR_AIRFLOW_AFE_READ_H

#include "airflow/afe.h"
#include "support/heap.h"

struct AirflowState;

// Reads one element section into AfeLst/nafe (duct 0) or DfeLst/ndfe (duct 1), records from
// *pool; cirdal 1 for a file written by Cirdal. Returns the element count.
extern "C" int afelmt_read(AirflowState* fms, MemBlock** pool, int duct, int cirdal);

// Releases the two index arrays; the element records stay in their block list.
void afe_free_lists(AirflowState* fms);

// --- The readers of the kinds table (AfeRead), one per data record: each takes the values
// after the element's description into a record from *pool. ---
void* afe_read_plr(AirflowState* fms, MemBlock** pool, const Afe* e);      // AfePlr
void* afe_read_bid(AirflowState* fms, MemBlock** pool, const Afe* e);      // AfeBid
void* afe_read_jwa(AirflowState* fms, MemBlock** pool, const Afe* e);      // AfeJwa
void* afe_read_qfr(AirflowState* fms, MemBlock** pool, const Afe* e);      // AfeQfr
void* afe_read_dor(AirflowState* fms, MemBlock** pool, const Afe* e);      // AfeDor
void* afe_read_pl2(AirflowState* fms, MemBlock** pool, const Afe* e);      // AfePl2
void* afe_read_cnf(AirflowState* fms, MemBlock** pool, const Afe* e);      // AfeCnf
void* afe_read_fan(AirflowState* fms, MemBlock** pool, const Afe* e);      // AfeFan
void* afe_read_csf(AirflowState* fms, MemBlock** pool, const Afe* e);      // AfeCsf
void* afe_read_sup(AirflowState* fms, MemBlock** pool, const Afe* e);      // AfeSup
void* afe_read_dwc(AirflowState* fms, MemBlock** pool, const Afe* e);      // AfeDwc
void* afe_read_dct_plr(AirflowState* fms, MemBlock** pool, const Afe* e);  // DctPlr
void* afe_read_dct_fqcn(AirflowState* fms, MemBlock** pool, const Afe* e); // DctFqcn
void* afe_read_dct_fan(AirflowState* fms, MemBlock** pool, const Afe* e);  // DctFan
void* afe_read_dct_cnf(AirflowState* fms, MemBlock** pool, const Afe* e);  // DctCnf
void* afe_read_dct_bid(AirflowState* fms, MemBlock** pool, const Afe* e);  // DctBid
void* afe_read_dct_csf(AirflowState* fms, MemBlock** pool, const Afe* e);  // DctCsf
// The duct block every duct record ends with, for a duct kind's reader.
void afe_read_duct_block(AirflowState* fms, DuctBlock* d);

#endif
