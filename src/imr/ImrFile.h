// ImrFile: writing and reading IMR files. A file is a 12-byte header (magic "IMR\0", u32
// version 1, u32 flags) followed by tagged sections (4-byte tag, u32 payload length,
// payload); everything little-endian, no padding.
//
//   saveImr(path, model)          builds the whole file in memory, writes it in one call
//   saveImrToMemory(model)        the same file image, as bytes
//   writeModelSections(w, model)  appends every section (no header) to a writer
//   loadImr(path)                 reads the whole file, then loadImrFromMemory
//   loadImrFromMemory(p, n)       parses a file image; damaged sections load as far as intact
//   readModelSection(tag, r, m)   applies one section's payload to a model
//
// Results are values the caller owns; nothing is kept between calls. Problems are printed on
// stderr as one line starting with "[imrcpp] "; nothing throws for bad input. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imr/ByteReader.h"
#include "imr/ByteWriter.h"
#include "imr/ImrModel.h"

namespace imrcpp {

namespace imr {
inline constexpr char IMR_MAGIC[4] = {'I', 'M', 'R', '\0'};
inline constexpr uint32_t IMR_VERSION = 1;
inline constexpr size_t HEADER_SIZE = 12;
inline constexpr size_t SECTION_HEADER_SIZE = 8;  // tag + payload length

inline constexpr char TAG_META[4] = {'M', 'E', 'T', 'A'};
inline constexpr char TAG_VERT[4] = {'V', 'E', 'R', 'T'};
inline constexpr char TAG_INDX[4] = {'I', 'N', 'D', 'X'};
inline constexpr char TAG_SUBM[4] = {'S', 'U', 'B', 'M'};
inline constexpr char TAG_MATL[4] = {'M', 'A', 'T', 'L'};
inline constexpr char TAG_TXIM[4] = {'T', 'X', 'I', 'M'};
inline constexpr char TAG_BBOX[4] = {'B', 'B', 'O', 'X'};
inline constexpr char TAG_BONE[4] = {'B', 'O', 'N', 'E'};
inline constexpr char TAG_CLIP[4] = {'C', 'L', 'I', 'P'};
}  // namespace imr

// False (with a message) when the file cannot be opened, or when writing or closing it fails.
bool saveImr(const std::string& path, const Model& model);

// Header and sections, exactly the bytes saveImr writes.
std::vector<uint8_t> saveImrToMemory(const Model& model);

// Sections in file order: META, VERT, INDX, SUBM, MATL, [TXIM], BBOX, [BONE], [CLIP]. TXIM only
// when a material has image bytes, BONE only with bones, CLIP unless the clips are empty or
// are exactly one "Clip" placeholder without tracks.
void writeModelSections(ByteWriter& writer, const Model& model);

std::optional<Model> loadImr(const std::string& path);

// Empty only for a short header, a wrong magic or another version. A section running past the
// end stops reading and keeps what came before; fewer than 8 trailing bytes are ignored.
std::optional<Model> loadImrFromMemory(const uint8_t* data, size_t size);

// `tag` points at the section's 4 tag bytes; `reader` covers exactly its payload. False for an
// unknown tag (nothing changes).
bool readModelSection(const char* tag, ByteReader& reader, Model& model);

}  // namespace imrcpp
