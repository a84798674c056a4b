#pragma once
// ZIP archives written byte by byte for the tests of the archive unpacking
// and the template import: names stored exactly as given (any bytes, any
// separator), stored or deflated content, and the fields a hostile archive
// lies in (declared size, CRC, the encryption flag, Unix link attributes).
// Links zlib (ZLIB::ZLIB).

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brelto::test_support {

struct ZipEntry {
  std::string name;  // the stored bytes; a trailing "/" or "\" makes a folder entry
  std::string content;
  bool deflate = false;
  // A declared uncompressed size other than the content's.
  std::optional<std::uint32_t> declared_size{};
  std::optional<std::uint32_t> crc{};
  bool encrypted = false;
  // Unix mode in the high half of the external attributes (0120777 for a
  // link, 020644 for a character device).
  std::uint32_t unix_mode = 0100644;
};

inline ZipEntry zip_link_entry(std::string name, std::string target) {
  ZipEntry entry{std::move(name), std::move(target)};
  entry.unix_mode = 0120777;
  return entry;
}

namespace detail {
inline void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>((value >> 8) & 0xff));
}
inline void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}
inline std::string raw_deflate(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}
}  // namespace detail

inline std::string build_zip(const std::vector<ZipEntry>& entries) {
  std::string out;
  std::string central;
  for (const auto& entry : entries) {
    const std::string data = entry.deflate ? detail::raw_deflate(entry.content) : entry.content;
    const auto crc = entry.crc.value_or(
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()),
                                         static_cast<uInt>(entry.content.size()))));
    const std::uint32_t size = entry.declared_size.value_or(static_cast<std::uint32_t>(entry.content.size()));
    const std::uint32_t flags = entry.encrypted ? 1 : 0;
    const std::uint32_t method = entry.deflate ? 8 : 0;
    const auto offset = static_cast<std::uint32_t>(out.size());
    detail::put32(out, 0x04034b50);
    detail::put16(out, 20);
    detail::put16(out, flags);
    detail::put16(out, method);
    detail::put16(out, 0);       // time
    detail::put16(out, 0x21);    // date: 1980-01-01
    detail::put32(out, crc);
    detail::put32(out, static_cast<std::uint32_t>(data.size()));
    detail::put32(out, size);
    detail::put16(out, static_cast<std::uint32_t>(entry.name.size()));
    detail::put16(out, 0);
    out += entry.name;
    out += data;

    detail::put32(central, 0x02014b50);
    detail::put16(central, (3u << 8) | 20);  // made on Unix
    detail::put16(central, 20);
    detail::put16(central, flags);
    detail::put16(central, method);
    detail::put16(central, 0);
    detail::put16(central, 0x21);
    detail::put32(central, crc);
    detail::put32(central, static_cast<std::uint32_t>(data.size()));
    detail::put32(central, size);
    detail::put16(central, static_cast<std::uint32_t>(entry.name.size()));
    detail::put16(central, 0);  // extra
    detail::put16(central, 0);  // comment
    detail::put16(central, 0);  // disk
    detail::put16(central, 0);  // internal attributes
    detail::put32(central, entry.unix_mode << 16);
    detail::put32(central, offset);
    central += entry.name;
  }
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  detail::put32(out, 0x06054b50);
  detail::put16(out, 0);
  detail::put16(out, 0);
  detail::put16(out, static_cast<std::uint32_t>(entries.size()));
  detail::put16(out, static_cast<std::uint32_t>(entries.size()));
  detail::put32(out, static_cast<std::uint32_t>(central.size()));
  detail::put32(out, central_offset);
  detail::put16(out, 0);
  return out;
}

inline std::filesystem::path write_zip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
  std::ofstream(file, std::ios::binary) << build_zip(entries);
  return file;
}

}  // namespace brelto::test_support
