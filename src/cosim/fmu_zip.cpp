// A zip archive of deflated members, as FMI importers unpack them: local headers, data, the
// central directory and its end record. No zip64: an FMU stays far below 4 GB.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cosim/fmu.h"

struct ZipWriter {
    FILE* f;
    std::string central;
    uint16_t count;
    uint32_t offset;
    bool ok;
};

namespace {

void put16(std::string& s, uint16_t v)
{
    s += char(v & 0xff);
    s += char(v >> 8);
}

void put32(std::string& s, uint32_t v)
{
    put16(s, uint16_t(v & 0xffff));
    put16(s, uint16_t(v >> 16));
}

bool deflateAll(const std::string& in, std::string& out)
{
    z_stream zs{};
    // Raw deflate (no zlib header), as zip's method 8 wants it.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out.resize(deflateBound(&zs, in.size()));
    zs.next_in = (Bytef*)in.data();
    zs.avail_in = (uInt)in.size();
    zs.next_out = (Bytef*)out.data();
    zs.avail_out = (uInt)out.size();
    int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END;
}

// The same fixed time on every member (1 January 2000), so that one project makes one archive.
const uint16_t DOS_TIME = 0, DOS_DATE = (20 << 9) | (1 << 5) | 1;

}  // namespace

ZipWriter* zip_open(const char* tempPath)
{
    FILE* f = fopen(tempPath, "wb");
    if (!f) return nullptr;
    return new ZipWriter{f, std::string(), 0, 0, true};
}

bool zip_add(ZipWriter* z, const std::string& name, const std::string& data)
{
    std::string packed;
    if (!deflateAll(data, packed)) return z->ok = false;
    uint32_t crc = (uint32_t)crc32(0L, (const Bytef*)data.data(), (uInt)data.size());
    std::string head;
    put32(head, 0x04034b50);
    put16(head, 20);  // version needed: deflate
    put16(head, 0x0800);  // names in UTF-8
    put16(head, 8);
    put16(head, DOS_TIME);
    put16(head, DOS_DATE);
    put32(head, crc);
    put32(head, (uint32_t)packed.size());
    put32(head, (uint32_t)data.size());
    put16(head, (uint16_t)name.size());
    put16(head, 0);
    head += name;

    std::string& c = z->central;
    put32(c, 0x02014b50);
    put16(c, (3 << 8) | 20);  // made by Unix, so the mode below counts
    put16(c, 20);
    put16(c, 0x0800);
    put16(c, 8);
    put16(c, DOS_TIME);
    put16(c, DOS_DATE);
    put32(c, crc);
    put32(c, (uint32_t)packed.size());
    put32(c, (uint32_t)data.size());
    put16(c, (uint16_t)name.size());
    put16(c, 0);
    put16(c, 0);
    put16(c, 0);
    put16(c, 0);
    put32(c, (0100644u) << 16);  // a regular file, rw-r--r--
    put32(c, z->offset);
    c += name;

    if (fwrite(head.data(), 1, head.size(), z->f) != head.size() ||
        fwrite(packed.data(), 1, packed.size(), z->f) != packed.size())
        z->ok = false;
    z->offset += (uint32_t)(head.size() + packed.size());
    z->count++;
    return z->ok;
}

bool zip_close(ZipWriter* z)
{
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, z->count);
    put16(end, z->count);
    put32(end, (uint32_t)z->central.size());
    put32(end, z->offset);
    put16(end, 0);
    bool ok = z->ok && fwrite(z->central.data(), 1, z->central.size(), z->f) == z->central.size() &&
              fwrite(end.data(), 1, end.size(), z->f) == end.size();
    ok = fflush(z->f) == 0 && ok;
    ok = fclose(z->f) == 0 && ok;
    delete z;
    return ok;
}
