/*
 * Writes PNG and PDF files byte by byte, with no image or document library. png_bytes lays out raw
 * RGB scanlines and wraps them in a zlib stream of stored deflate blocks closed by an Adler-32
 * sum. It then frames the header, the data and the end marker as chunks that each end in a CRC-32.
 * pdf_bytes writes five numbered objects, records each object's byte offset as it goes, and builds
 * the cross-reference table and trailer from those offsets.
 */
#include "gen_vault/binary_files.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace brelto::gen_vault {

namespace {

// Each entry is its byte value shifted right eight times, XORed with the constant whenever the low
// bit was set. This lets crc32 consume one byte per table lookup.
std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

void put_u32_be(std::string& out, std::uint32_t value) {
  out += static_cast<char>((value >> 24) & 0xFF);
  out += static_cast<char>((value >> 16) & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

// The length field counts only the data, while the CRC covers the type and the data together,
// hence the joined copy.
void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  std::string typed(type);
  typed += data;
  out += typed;
  put_u32_be(out, crc32(typed));
}

// The two sums start at 1 and 0 and are reduced after every byte, so they stay small; empty input
// gives 1.
std::uint32_t adler32(std::string_view bytes) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const char c : bytes) {
    a = (a + static_cast<unsigned char>(c)) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string zlib_stored(std::string_view raw) {
  std::string out{"\x78\x01", 2};
  std::size_t offset = 0;
  // A do-while loop, so empty input still yields one final block of length zero.
  do {
    // A stored block holds at most 65535 bytes. For example, 200000 raw bytes become blocks of
    // 65535, 65535, 65535 and 3395, and only the last is flagged as final.
    const std::size_t length = std::min<std::size_t>(65535, raw.size() - offset);
    const bool last = offset + length == raw.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>(length >> 8);
    // The length's one's complement follows the length, low byte first, as stored blocks require.
    out += static_cast<char>(~length & 0xFF);
    out += static_cast<char>((~length >> 8) & 0xFF);
    out.append(raw.substr(offset, length));
    offset += length;
  } while (offset < raw.size());
  put_u32_be(out, adler32(raw));
  return out;
}

std::string pdf_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    // Parentheses and backslashes get a preceding backslash so the PDF string stays closed;
    // control and non-ASCII bytes become '?'.
    out += (byte < 0x20 || byte >= 0x7F) ? '?' : c;
  }
  return out;
}

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
  static const std::array<std::uint32_t, 256> table = make_crc_table();
  // The passed crc is inverted on entry and the result inverted on exit, so a returned value can
  // be fed back in to continue over more bytes.
  std::uint32_t c = crc ^ 0xFFFFFFFFU;
  for (const char byte : bytes) {
    c = table[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
  }
  return c ^ 0xFFFFFFFFU;
}

std::string png_bytes(Rng& rng, std::uint32_t width, std::uint32_t height) {
  std::string raw;
  // Each row is one filter byte plus three bytes per pixel, so 64 x 49 reserves 193 * 49 = 9457
  // bytes.
  raw.reserve((std::size_t{width} * 3 + 1) * height);
  const auto base = static_cast<std::uint32_t>(rng.below(256));
  for (std::uint32_t y = 0; y < height; ++y) {
    raw += '\0';  // filter type: none
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto noise = static_cast<std::uint32_t>(rng.below(24));
      // Red rises across the row and green down the column, both shifted by per-pixel noise, and
      // blue mixes the base with the position. Every channel wraps at 256.
      raw += static_cast<char>((base + x * 255 / width + noise) & 0xFF);
      raw += static_cast<char>((y * 255 / height + noise) & 0xFF);
      raw += static_cast<char>((base * 3 + x + y) & 0xFF);
    }
  }
  std::string header;
  put_u32_be(header, width);
  put_u32_be(header, height);
  header += std::string{"\x08\x02\x00\x00\x00", 5};  // 8 bits, RGB, deflate, no interlace

  std::string out{"\x89PNG\r\n\x1a\n", 8};
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", zlib_stored(raw));
  put_chunk(out, "IEND", {});
  return out;
}

std::string pdf_bytes(std::string_view title, std::string_view body) {
  const std::string content = "BT /F1 20 Tf 72 720 Td (" + pdf_text(title) + ") Tj /F1 11 Tf 0 -28 Td (" +
                              pdf_text(body) + ") Tj ET\n";
  const std::array<std::string, 5> objects{
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};

  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Each offset is taken before its object is appended, since the cross-reference table must
    // point at that object's "N 0 obj" line.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // Entry 0 is the free head of the list, so the count is one more than the number of objects.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char line[24];
    // Each entry is 20 bytes: a ten-digit zero-padded offset, generation 00000, 'n', a space and a
    // line feed.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace brelto::gen_vault
