/*
 * Turns each planned attachment into a generated file at the attachment's folder and name, holding
 * PNG or PDF bytes and a modified time. Each attachment reads its own Rng stream, seeded from the
 * seed, the Attachments stream and its index plus one. It draws in a fixed order: picture size,
 * then bytes, then time.
 */
#include "gen_vault/binary_files.hpp"
#include "gen_vault/rng.hpp"
#include "gen_vault/side_files.hpp"
#include "gen_vault/time_text.hpp"
#include "gen_vault/word_pools.hpp"

namespace brelto::gen_vault {

namespace {}  // namespace

std::vector<GeneratedFile> attachment_files(std::uint64_t seed, const VaultPlan& plan) {
  std::vector<GeneratedFile> files;
  files.reserve(plan.attachments.size());
  for (std::size_t i = 0; i < plan.attachments.size(); ++i) {
    const AttachmentPlan& attachment = plan.attachments[i];
    Rng rng = Rng::stream(seed, Stream::Attachments, i + 1);
    GeneratedFile file;
    file.path = join_relative(attachment.folder, attachment.name);
    if (attachment.kind == AttachmentKind::Png) {
      // Mostly thumbnails, now and then a screenshot of a few hundred KB.
      const auto side =
          static_cast<std::uint32_t>(rng.chance(50) ? rng.between(200, 400) : rng.between(8, 64));
      // The height is three quarters of the side plus one, so a side of 64 gives a 64 x 49
      // picture.
      file.bytes = png_bytes(rng, side, side * 3 / 4 + 1);
    } else {
      file.bytes = pdf_bytes(attachment.name, phrase(rng, Language::English, 12));
    }
    file.modified = rng.between(kFirstInstant, kLastInstant);
    files.push_back(std::move(file));
  }
  return files;
}

}  // namespace brelto::gen_vault
