// Tracked memory: labelled, zero-filled allocations with a byte balance,
// index-range arrays, matrices and block lists.
#ifndef FLOWMIR_SUPPORT_HEAP_H
#define FLOWMIR_SUPPORT_HEAP_H

#include <cstddef>

#include "support/common.h"

// The header is the 24 bytes that MemBlock takes, which heap.cpp checks with a static_assert.
// alc_eci only accepts blocks larger than this, and records are carved from this offset onward,
// which keeps them 8-byte aligned.
enum { BLOCK_HEADER = 24 };

// A block of a block list; records are carved after the 24-byte header.
struct MemBlock {
    // This counts the header. alc_ec gives each appended block the size of the newest one, so
    // every block in a chain has the same size.
    int32_t size;     // total size of the block
    // Starts at BLOCK_HEADER, and alc_ec adds each record's size rounded up to 8. For example, a
    // 13-byte record moves it from 24 to 40.
    int32_t offset;   // first free byte
    MemBlock* older;  // previous block
    // alc_ec follows newer to the newest block before carving a record. fre_ec starts from that
    // same newest block and frees backward along older.
    MemBlock* newer;  // next block
};

extern "C" void* alc_e(CommonState* fms, size_t size, const char* name);
extern "C" void* fre_e(CommonState* fms, void* memory, size_t size, const char* name);
// The result p is valid for p[lo]..p[hi]. Free it with fre_v using the same lo, hi and
// elementSize, because the start of the system block is recomputed from them.
extern "C" void* alc_v(CommonState* fms, int lo, int hi, size_t elementSize, const char* name);
extern "C" void* fre_v(CommonState* fms, void* array, int lo, int hi, size_t elementSize);
extern "C" void* alc_mc(CommonState* fms, int r0, int r1, int c0, int c1, size_t elementSize,
                        const char* name);
extern "C" void* fre_mc(CommonState* fms, void* matrix, int r0, int r1, int c0, int c1, size_t elementSize);
extern "C" void* alc_mr(CommonState* fms, int r0, int r1, int c0, int c1, size_t elementSize,
                        const char* name);
extern "C" void* fre_mr(CommonState* fms, void* matrix, int r0, int r1, int c0, int c1, size_t elementSize);
extern "C" void* alc_mvc(CommonState* fms, int r0, int r1, const int* counts, size_t elementSize,
                         const char* name, int* total);
extern "C" void* fre_mvc(CommonState* fms, void* matrix, int r0, int r1, const int* counts,
                         size_t elementSize);
extern "C" void* alc_ac(CommonState* fms, int i0, int i1, int j0, int j1, int k0, int k1, size_t elementSize,
                        const char* name);
extern "C" void* fre_ac(CommonState* fms, void* array, int i0, int i1, int j0, int j1, int k0, int k1,
                        size_t elementSize);
extern "C" MemBlock* alc_eci(CommonState* fms, int blockSize, const char* name);
extern "C" void* alc_ec(CommonState* fms, MemBlock** blockList, size_t size, const char* name);
extern "C" void* fre_ec(CommonState* fms, MemBlock* blockList, const char* name);
// Logs the balance and returns bytes allocated minus bytes freed.
extern "C" int MemNet(CommonState* fms, const char* label);
extern "C" void MemList(CommonState* fms);

// Typed helpers: T* a = alc_vt<T>(fms, 1, n, "label"); a[1..n].
template <class T>
T* alc_vt(CommonState* fms, int lo, int hi, const char* name)
{
    // A block from alc_v is zero-filled, so every element starts as all-zero bytes.
    return static_cast<T*>(alc_v(fms, lo, hi, sizeof(T), name));
}
template <class T>
void fre_vt(CommonState* fms, T*& array, int lo, int hi)
{
    if (array) fre_v(fms, array, lo, hi, sizeof(T));
    // Clearing the caller's pointer makes a second fre_vt on it do nothing.
    array = nullptr;
}
template <class T>
T* alc_ect(CommonState* fms, MemBlock** blockList, const char* name)
{
    // *blockList is moved to the block that holds the record, which may be a newly appended one.
    return static_cast<T*>(alc_ec(fms, blockList, sizeof(T), name));
}

#endif
