// VOLQ stream reader: PJL lines, escape commands, raster rows and the
// measurement instruction block, read from the stream tables.
#include "volqStream.h"
#include "decodeUtil.h"

#include <algorithm>
#include <cstring>

namespace orv::sim::jobs {

namespace {

using detail::fail;
using detail::u16;
using detail::u32;

// Decodes a stream of PJL lines, escape commands and raster data into a VolqDocument. Reader moves
// one offset forward through the bytes; its section decides whether plain lines or commands may
// come next. Each escape sequence is parsed into one or more commands, and handle checks their
// order, takes the data they announce and updates the document. Resolution, configuration,
// position and compression method persist between commands, and each raster image copies the first
// three at its start. Row decoding keeps the last row of each plane, since delta rows are changes
// to it. The first error ends the run.
constexpr uint8_t kEsc = 0x1B;
// Universal exit value and the language switch value.
constexpr int64_t kUniversalExitValue = -12345;
// Largest number a command value may carry.
constexpr int64_t kMaxValue = 0x7FFFFFFF;

// Row methods a printer decodes.
constexpr int32_t kRaw = 0;
// The codes are the values of the compression command; handle refuses other ones, which lets
// decodePlaneRow treat its default case as delta row.
constexpr int32_t kPackBits = 2;
constexpr int32_t kDeltaRow = 3;

// Measurement block layout.
constexpr size_t kBlockHeaderSize = 44;
constexpr size_t kChartSize = 56;

// Where the reader stands in the stream.
enum class Section { BeforeJob, Pjl, Language };

// Reader state over one stream.
class Reader {
public:
    // Keeps the pointers, not copies of what they point to, so bytes, document and error text must
    // outlive the reader. The limits are copied.
    Reader(const uint8_t* bytes, size_t length, VolqDocument* out, std::string* error,
           const VolqLimits& limits)
        : bytes_(bytes), length_(length), out_(out), error_(error), limits_(limits) {}

    // Reads the whole stream.
    bool run() {
        // Each pass consumes at least one byte or fails, so the loop ends.
        while (at_ < length_) {
            // Tested before the section, because an escape is also what leads out of the PJL
            // lines.
            if (bytes_[at_] == kEsc) {
                if (!readEscape())
                    return false;
                continue;
            }
            if (section_ != Section::Pjl)
                return fail(error_, "byte outside any command at offset " + std::to_string(at_));
            if (!readPjlLine())
                return false;
        }
        // Input may stop after any complete command, but not between raster start and raster end.
        if (inRaster_)
            return fail(error_, "stream ends inside raster mode");
        out_->ended = sawEnd_;
        return true;
    }

private:
    // One PJL line up to its line feed.
    bool readPjlLine() {
        const uint8_t* start = bytes_ + at_;
        // The search is bounded by the bytes left, as the stream has no closing NUL.
        const void* feed = memchr(start, '\n', length_ - at_);
        if (feed == nullptr)
            return fail(error_, "PJL line without its line feed");
        size_t lineLength = static_cast<const uint8_t*>(feed) - start;
        std::string line(reinterpret_cast<const char*>(start), lineLength);
        // The extra one steps over the line feed, which is not part of the stored line.
        at_ += lineLength + 1;
        if (line.rfind("@PJL", 0) != 0)
            return fail(error_, "PJL section line that is not a PJL command");
        static constexpr char kSet[] = "@PJL SET ";
        if (line.rfind(kSet, 0) == 0) {
            // sizeof counts the closing NUL of the literal, hence the minus one. "@PJL SET
            // COPIES=2" leaves "COPIES=2".
            std::string rest = line.substr(sizeof kSet - 1);
            // The split is at the first equals sign, so a value may contain more of them. A
            // setting without one is stored with an empty value.
            size_t equals = rest.find('=');
            if (equals == std::string::npos)
                out_->pjlSettings.emplace_back(rest, std::string());
            else
                out_->pjlSettings.emplace_back(rest.substr(0, equals), rest.substr(equals + 1));
        }
        out_->pjlLines.push_back(std::move(line));
        return true;
    }

    // One escape sequence, two-character or parameterised (possibly combined).
    bool readEscape() {
        ++at_;
        if (at_ >= length_)
            return fail(error_, "escape at the end of the stream");
        const uint8_t first = bytes_[at_];
        // Two-character form, such as ESC E: the byte itself is the terminator, and parameter,
        // group and value stay unset.
        if (first >= 0x30 && first <= 0x7E) {
            ++at_;
            VolqCommand command;
            command.terminator = static_cast<char>(first);
            return handle(command);
        }
        if (first < 0x21 || first > 0x2F)
            return fail(error_, "escape followed by a control byte");
        const char parameter = static_cast<char>(first);
        ++at_;
        char group = 0;
        // The group is optional: ESC %-12345X has none, so group stays 0 and handle tests for
        // that.
        if (at_ < length_ && bytes_[at_] >= 0x60 && bytes_[at_] <= 0x7E) {
            group = static_cast<char>(bytes_[at_]);
            ++at_;
        }
        // Commands of one parameter and group can share an escape: a lower-case terminator says
        // that another value follows. ESC *p100x200Y is handled as X with 100, then Y with 200.
        while (true) {
            VolqCommand command;
            command.parameter = parameter;
            command.group = group;
            if (!readValue(&command))
                return false;
            if (at_ >= length_)
                return fail(error_, "command without its terminator");
            const uint8_t terminator = bytes_[at_++];
            bool combined = terminator >= 0x60 && terminator <= 0x7E;
            if (!combined && (terminator < 0x40 || terminator > 0x5E))
                return fail(error_, "bad command terminator");
            // Moves 0x60 to 0x7E down to 0x40 to 0x5E, so handle sees one spelling: 'x' (0x78)
            // becomes 'X' (0x58).
            command.terminator = static_cast<char>(combined ? terminator - 0x20 : terminator);
            // Must run before the next value is read, because the command may consume data bytes
            // that stand between the two.
            if (!handle(command))
                return false;
            if (!combined)
                return true;
        }
    }

    // The optional signed decimal value of a command (a fraction is read
    // and dropped).
    bool readValue(VolqCommand* command) {
        bool negative = false;
        if (at_ < length_ && (bytes_[at_] == '+' || bytes_[at_] == '-')) {
            negative = bytes_[at_] == '-';
            // Recorded apart from the value because cursor commands treat an explicit plus as
            // relative.
            command->plusSign = bytes_[at_] == '+';
            ++at_;
        }
        int64_t value = 0;
        while (at_ < length_ && bytes_[at_] >= '0' && bytes_[at_] <= '9') {
            value = value * 10 + (bytes_[at_] - '0');
            // Checked at every digit, so a long run of digits cannot overflow. One more than the
            // maximum passes here for the sake of -2147483648; the check at the end refuses it
            // without the minus.
            if (value > kMaxValue + 1)
                return fail(error_, "command value out of range");
            command->hasValue = true;
            ++at_;
        }
        if (at_ < length_ && bytes_[at_] == '.') {
            ++at_;
            while (at_ < length_ && bytes_[at_] >= '0' && bytes_[at_] <= '9')
                ++at_;
        }
        // Without digits the value is 0 and hasValue stays false.
        command->value = negative ? -value : value;
        if (command->value > kMaxValue)
            return fail(error_, "command value out of range");
        return true;
    }

    // The data bytes that follow a command that announces them.
    bool takeData(VolqCommand* command, const uint8_t** data) {
        // Must come before the cast below, which would turn a negative length into a huge one.
        if (command->value < 0)
            return fail(error_, "negative data length");
        // Compared with the bytes left instead of adding to the offset, so the sum cannot
        // overflow. A length of 0 is fine and gives empty data.
        if (static_cast<uint64_t>(command->value) > length_ - at_)
            return fail(error_, "command data run past the end of the stream");
        *data = bytes_ + at_;
        command->dataLength = static_cast<size_t>(command->value);
        // Reading resumes behind the data, so escape bytes inside it are not taken for commands.
        at_ += command->dataLength;
        return true;
    }

    // Acts on one parsed command.
    bool handle(VolqCommand command) {
        const char p = command.parameter;
        const char g = command.group;
        const char t = command.terminator;
        const uint8_t* data = nullptr;

        if (p == '%' && g == 0 && t == 'X' && command.value == kUniversalExitValue) {
            if (inRaster_)
                return fail(error_, "universal exit inside raster mode");
            // Only an exit out of the language section counts as an end; the one that opens the
            // first PJL header does not.
            sawEnd_ = section_ == Section::Language;
            section_ = Section::Pjl;
            // Counts every universal exit, including one that closes the stream.
            out_->jobStarts += 1;
        } else if (section_ == Section::Pjl && !(p == '%' && g == 0 && t == 'A')) {
            return fail(error_, "escape command inside the PJL header");
        } else if (p == '%' && g == 0 && t == 'A') {
            if (section_ != Section::Pjl)
                return fail(error_, "language switch outside a PJL header");
            section_ = Section::Language;
            // Language data after an exit mean that the exit was not the end of the stream.
            sawEnd_ = false;
        } else if (section_ != Section::Language) {
            return fail(error_, "command before the job header");
        } else if (p == 0 && t == 'E') {
            if (inRaster_)
                return fail(error_, "reset inside raster mode");
            // A reset goes into the same counter as a form feed.
            out_->formFeeds += 1;
        } else if (p == '$' && g == 0 && t == 'E') {
            if (inRaster_)
                return fail(error_, "form feed inside raster mode");
            out_->formFeeds += 1;
        } else if (p == '*' && g == 't' && t == 'R') {
            // Sets both axes; the two commands below change one of them. An image takes the values
            // at its raster start, so later changes affect later images only.
            resolutionX_ = resolutionY_ = static_cast<int32_t>(command.value);
        } else if (p == '$' && g == 'r' && t == 'X') {
            resolutionX_ = static_cast<int32_t>(command.value);
        } else if (p == '$' && g == 'r' && t == 'Y') {
            resolutionY_ = static_cast<int32_t>(command.value);
        } else if (p == '*' && g == 'v' && t == 'W') {
            if (!takeData(&command, &data))
                return false;
            // Replaces the earlier configuration and stays in force for all images started after
            // it.
            configuration_.assign(data, data + command.dataLength);
        } else if (p == '*' && g == 'p' && t == 'X') {
            // With a plus sign the value is added: 100 then +50 gives 150, while 100 then 50 gives
            // 50.
            capX_ = command.plusSign ? capX_ + command.value : command.value;
        } else if (p == '*' && g == 'p' && t == 'Y') {
            capY_ = command.plusSign ? capY_ + command.value : command.value;
        } else if (p == '&' && g == 'a' && t == 'N') {
            out_->pageStarts += 1;
        } else if (p == '*' && g == 'r' && t == 'A') {
            if (inRaster_)
                return fail(error_, "raster start inside raster mode");
            inRaster_ = true;
            RasterImage image;
            image.resolutionX = resolutionX_;
            image.resolutionY = resolutionY_;
            image.configuration = configuration_;
            image.capX = capX_;
            image.capY = capY_;
            out_->images.push_back(std::move(image));
            // Delta rows of a new image start from empty rows, not from the last image. The
            // compression method is not reset.
            seeds_.clear();
            plane_ = 0;
        } else if (p == '*' && g == 'r' && t == 'C') {
            if (!inRaster_)
                return fail(error_, "raster end outside raster mode");
            // A nonzero plane means that V rows were sent without the W row that completes them.
            if (plane_ != 0)
                return fail(error_, "raster end inside a row");
            inRaster_ = false;
            out_->images.back().ended = true;
        } else if (p == '*' && g == 'b' && t == 'M') {
            if (command.value != kRaw && command.value != kPackBits && command.value != kDeltaRow)
                return fail(error_, "unknown compression method");
            method_ = static_cast<int32_t>(command.value);
            // The image lists only methods chosen inside it; one set earlier applies too but is
            // not listed.
            if (inRaster_)
                out_->images.back().methods.push_back(method_);
        } else if (p == '*' && g == 'b' && t == 'Y') {
            if (!inRaster_)
                return fail(error_, "row offset outside raster mode");
            if (plane_ != 0)
                return fail(error_, "row offset inside a row");
            if (command.value < 0)
                return fail(error_, "negative row offset");
            // Skipped rows are counted but not stored: after 3 rows an offset of 5 makes the
            // height 8, and the next row gets y 8.
            out_->images.back().height += command.value;
            // The row above is now a blank one, so the next delta row has to start from empty.
            seeds_.clear();
        } else if (p == '*' && g == 'b' && (t == 'V' || t == 'W')) {
            if (!inRaster_)
                return fail(error_, "raster row outside raster mode");
            if (!takeData(&command, &data))
                return false;
            // V leaves the row open for another plane, W completes it.
            if (!decodePlaneRow(data, command.dataLength, t == 'W'))
                return false;
        } else if (p == '$' && g == 'b' && t == 'W') {
            if (!takeData(&command, &data))
                return false;
            // The same command has two meanings: inside raster mode its data are the measurement
            // block, at most one per stream, outside they are stored as a plain binary block.
            if (inRaster_) {
                if (out_->measurement)
                    return fail(error_, "second measurement block");
                auto block = decodeMeasurementBlock(data, command.dataLength, error_);
                if (!block)
                    return false;
                out_->measurement = std::move(*block);
            } else {
                if (!account(command.dataLength))
                    return false;
                out_->binaryBlocks.emplace_back(data, data + command.dataLength);
            }
        } else {
            // Unset parameter or group is shown as a space, so no zero byte gets into the message.
            return fail(error_,
                        std::string("unknown command ") + (p ? p : ' ') + (g ? g : ' ') + t);
        }
        // Recorded only once accepted, and with the data length that takeData filled in.
        out_->commands.push_back(command);
        return true;
    }

    // Counts decoded bytes against the stream's budget.
    bool account(size_t bytes) {
        // The total runs over the whole stream and is not reset per image, which bounds memory
        // when a small input expands to many large rows.
        decoded_ += bytes;
        if (decoded_ > limits_.maxDecodedBytes)
            return fail(error_, "stream decodes to more than the printer holds");
        return true;
    }

    // Decodes one plane of the current row by the method in force.
    bool decodePlaneRow(const uint8_t* data, size_t length, bool lastPlane) {
        if (plane_ >= limits_.maxPlanes)
            return fail(error_, "more planes than the printer has");
        // A plane seen for the first time, or after the seeds were cleared, starts from an empty
        // row.
        if (seeds_.size() <= plane_)
            seeds_.resize(plane_ + 1);
        std::vector<uint8_t>& seed = seeds_[plane_];
        switch (method_) {
        case kRaw:
            if (length > limits_.maxRowBytes)
                return fail(error_, "row longer than the printer's width");
            // A raw row replaces the seed completely and is the base for a delta row that follows.
            seed.assign(data, data + length);
            break;
        case kPackBits:
            // unpackBits appends, so the previous row has to go first.
            seed.clear();
            if (!unpackBits(data, length, &seed, limits_.maxRowBytes))
                return fail(error_, "bad PackBits row");
            break;
        default:
            if (!applyDeltaRow(data, length, &seed, limits_.maxRowBytes))
                return fail(error_, "bad delta row");
            break;
        }
        // Counts the full decoded row, not the bytes sent: a delta row of no bytes repeats the row
        // above and still costs its whole size.
        if (!account(seed.size()))
            return false;
        // A copy, because the seed must remain for the next row of this plane.
        current_.push_back(seed);
        ++plane_;
        if (lastPlane) {
            RasterImage& image = out_->images.back();
            RasterRow row;
            // The height before the increment is the index of this row, skipped rows included.
            row.y = image.height;
            row.planes = std::move(current_);
            image.rows.push_back(std::move(row));
            image.height += 1;
            // A moved-from vector has no guaranteed content, so it is emptied explicitly for the
            // next row.
            current_.clear();
            plane_ = 0;
        }
        return true;
    }

    const uint8_t* bytes_;
    size_t length_;
    VolqDocument* out_;
    std::string* error_;
    VolqLimits limits_;
    size_t at_ = 0;
    size_t decoded_ = 0;
    Section section_ = Section::BeforeJob;
    bool sawEnd_ = false;
    bool inRaster_ = false;
    int32_t resolutionX_ = 0;
    int32_t resolutionY_ = 0;
    int64_t capX_ = 0;
    int64_t capY_ = 0;
    std::vector<uint8_t> configuration_;
    int32_t method_ = kRaw;
    // Last decoded row of each plane, by plane index.
    std::vector<std::vector<uint8_t>> seeds_;
    // Planes of the row being collected; plane_ equals their number and is 0 between rows.
    std::vector<std::vector<uint8_t>> current_;
    size_t plane_ = 0;
};

} // namespace

const std::string* VolqDocument::pjl(const std::string& key) const {
    // If a key was set more than once, the first setting is returned. The pointer is into the
    // document.
    for (const auto& [k, v] : pjlSettings)
        if (k == key)
            return &v;
    return nullptr;
}

bool unpackBits(const uint8_t* data, size_t length, std::vector<uint8_t>* row, size_t limit) {
    size_t at = 0;
    while (at < length) {
        const uint8_t header = data[at++];
        if (header < 0x80) {
            // Headers 0 to 127 announce 1 to 128 literal bytes: 0x02 copies the next three.
            size_t count = size_t{header} + 1;
            if (length - at < count || row->size() + count > limit)
                return false;
            row->insert(row->end(), data + at, data + at + count);
            at += count;
        } else if (header > 0x80) {
            // Headers 129 to 255 repeat the next byte 128 down to 2 times: 0xFE (254) gives 257 -
            // 254 = 3.
            size_t count = 257 - size_t{header};
            // The limit is tested before the row grows. On failure the row keeps what was unpacked
            // so far.
            if (at >= length || row->size() + count > limit)
                return false;
            row->insert(row->end(), count, data[at]);
            ++at;
        }
        // 0x80 is a no-op.
    }
    return true;
}

bool applyDeltaRow(const uint8_t* data, size_t length, std::vector<uint8_t>* seed, size_t limit) {
    size_t at = 0;
    size_t position = 0;
    while (at < length) {
        const uint8_t command = data[at++];
        // The top three bits give 1 to 8 replacement bytes, the low five the distance from the end
        // of the last replacement: 0x42 means skip 2, replace 3.
        const size_t count = static_cast<size_t>(command >> 5) + 1;
        size_t offset = command & 0x1F;
        // 31 says that more offset bytes follow, each added, up to and including the first that is
        // not 255: 31, 255, 4 gives 290.
        if (offset == 31) {
            while (true) {
                if (at >= length)
                    return false;
                const uint8_t more = data[at++];
                offset += more;
                // Checked inside the loop so that a long run of 255 stops early and the offset
                // stays small enough to add safely.
                if (offset > limit)
                    return false;
                if (more != 255)
                    break;
            }
        }
        position += offset;
        if (length - at < count || position + count > limit)
            return false;
        // The row grows with zeros when a replacement lies beyond its end and never shrinks; bytes
        // that are not replaced keep the values of the row above.
        if (seed->size() < position + count)
            seed->resize(position + count, 0);
        memcpy(seed->data() + position, data + at, count);
        at += count;
        position += count;
    }
    return true;
}

std::optional<MeasurementBlock> decodeMeasurementBlock(const uint8_t* bytes, size_t length,
                                                       std::string* error) {
    // Must come before any field is read, including the chart count at offset 40.
    if (length < kBlockHeaderSize) {
        fail(error, "measurement block shorter than its header");
        return std::nullopt;
    }
    MeasurementBlock block;
    block.format = bytes[0];
    block.model = bytes[1];
    block.fanMode = bytes[8];
    block.fanDuty = bytes[9];
    block.fanTime = u16(bytes + 10);
    block.totalDryTime = u32(bytes + 12);
    block.naturalDryTime = u32(bytes + 16);
    block.dryPosition = bytes[20];
    block.labelOffset = u32(bytes + 24);
    const size_t count = bytes[40];
    // An exact match keeps every chart read below within the data: two charts need 44 + 2 * 56 =
    // 156 bytes. A count of 0 is valid and gives a block without charts.
    if (length != kBlockHeaderSize + kChartSize * count) {
        fail(error, "measurement block size does not match its chart count");
        return std::nullopt;
    }
    for (size_t i = 0; i < count; ++i) {
        // Charts follow the header back to back; the fields are read at fixed offsets, and bytes
        // between and after them are ignored.
        const uint8_t* c = bytes + kBlockHeaderSize + kChartSize * i;
        MeasurementChart chart;
        chart.number = c[0];
        chart.x = u32(c + 4);
        chart.y = u32(c + 8);
        chart.patchCount = u32(c + 12);
        chart.columns = u16(c + 16);
        chart.rows = u16(c + 18);
        chart.patchWidth = u16(c + 20);
        chart.patchHeight = u16(c + 22);
        chart.barX = u32(c + 24);
        chart.barY = u32(c + 28);
        chart.patchType = c[32];
        chart.byteA = c[33];
        chart.lightSource = c[34];
        chart.observer = c[35];
        chart.byteB = c[36];
        chart.uvCut = c[37];
        block.charts.push_back(chart);
    }
    return block;
}

bool decodeVolq(const uint8_t* bytes, size_t length, VolqDocument* out, std::string* error,
                const VolqLimits& limits) {
    *out = VolqDocument{};
    // A null pointer is accepted with length 0, and an empty stream decodes to an empty document.
    if (bytes == nullptr && length > 0)
        return fail(error, "no bytes");
    Reader reader(bytes, length, out, error, limits);
    return reader.run();
}

} // namespace orv::sim::jobs
