/*
 * Makes sample pictures, voice clips and office documents in memory and stores them as resources
 * of the organisations. storeDemoMedia drives it: it asks the resource store what is missing, has
 * those files made, and writes the sizes and digests of the generated documents back to their
 * database rows. Pictures, voices and message files are kept in per-function maps behind one
 * mutex, so they are made once per process however many organisations need them. demoDocument
 * keeps nothing and builds its file anew on each call. The file formats are written by hand, with
 * zlib and the AMR encoder doing the coding.
 */
#include "TqDevDemoMedia.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>

#include "TqDevCrypto.h"
#include "TqDevResourceStore.h"
#include "TqDevSql.h"
#include "TqDevStore.h"
#include "TqProtocol/Util/QrLog.h"

// The encoder's C header declares a plain `enum Mode` and its enumerators:
// kept in a namespace of their own, away from the names of the sources
// compiled beside this one.
namespace tqdev_amrnb {
#include <opencore-amrnb/interf_enc.h>
}  // namespace tqdev_amrnb

namespace {

constexpr double kDemoMediaPi = 3.14159265358979323846;

// Writes the highest byte first, as PNG wants it: 480 becomes 00 00 01 E0.
void appendBigEndian(tq::Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Writes the lowest byte first, as zip wants it: 0x04034b50 in 4 bytes becomes 50 4B 03 04, which
// starts with "PK". The count may be at most 4, since shifting a 32-bit value by 32 is undefined.
void appendLittleEndian(tq::Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void appendText(tq::Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// PNG chunks and zip entries use the same CRC-32, so both writers share this.
std::uint32_t crcOf(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    return static_cast<std::uint32_t>(::crc32(crc, data, static_cast<uInt>(size)));
}

// The length field counts the data alone, while the checksum covers the type and the data. That is
// why the start is noted after the length has been written.
void appendPngChunk(tq::Bytes& out, const char* type, const tq::Bytes& data) {
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    appendText(out, type);
    out.insert(out.end(), data.begin(), data.end());
    appendBigEndian(out, crcOf(out.data() + start, out.size() - start));
}

// --- Pictures -------------------------------------------------------------

struct DemoRgb {
    double r, g, b;
};

// The clamp lets callers pass a raw slope as t: anything below 0 gives a and anything above 1
// gives b.
DemoRgb mixed(DemoRgb a, DemoRgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A landscape: a sky, a sun, two rows of hills; each picture its own time of day.
std::vector<std::uint8_t> landscape(int n, int width, int height) {
    struct Scene {
        DemoRgb skyTop, skyLow, sun, far, near;
        double sunX, sunY;
    };
    static const std::array<Scene, tqdev::kDemoPictureCount> kScenes = {{
        {{46, 110, 184},
         {170, 210, 240},
         {255, 236, 150},
         {96, 150, 110},
         {46, 110, 60},
         0.75,
         0.25},
        {{250, 130, 80}, {255, 210, 150}, {255, 250, 220}, {150, 90, 110}, {80, 50, 80}, 0.3, 0.55},
        {{20, 30, 70}, {70, 80, 140}, {235, 235, 250}, {40, 60, 90}, {20, 30, 50}, 0.65, 0.2},
        {{120, 190, 230},
         {235, 245, 250},
         {255, 255, 255},
         {170, 190, 200},
         {110, 140, 160},
         0.2,
         0.3},
    }};
    // The picture number picks the colours here and also shifts the hill curves below.
    const Scene& scene = kScenes[static_cast<std::size_t>(n) % kScenes.size()];
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const double v = static_cast<double>(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width;
            // The sky reaches its lower colour at 70 % of the height and keeps it from there down.
            DemoRgb colour = mixed(scene.skyTop, scene.skyLow, v / 0.7);
            // Scaling by the aspect ratio measures both distances in picture heights, so the sun
            // is round. At 480 by 360, the radius of 0.08 is 28.8 pixels in either direction.
            const double dx = (u - scene.sunX) * width / height;
            const double dy = v - scene.sunY;
            const double sun = std::sqrt(dx * dx + dy * dy);
            if (sun < 0.08) {
                colour = scene.sun;
            } else if (sun < 0.16) {
                // The halo fades from the sun's colour at 0.08 to the plain sky at 0.16.
                colour = mixed(scene.sun, colour, (sun - 0.08) / 0.08);
            }
            // The heights run from the top, so a larger value is lower in the picture. The far
            // line stays within 0.53 and 0.71 and the near one within 0.71 and 0.85, so the near
            // hills do not rise above the far ones.
            const double farHill = 0.62 + 0.06 * std::sin(u * 7 + n) + 0.03 * std::sin(u * 19);
            const double nearHill = 0.78 + 0.07 * std::sin(u * 4.5 + 2 * n + 1);
            // Hills are painted after the sky and sun, so they hide a low sun. The near row is
            // tested first because a point below its line is below the far line too.
            if (v > nearHill) {
                colour = mixed(scene.near, {0, 0, 0}, (v - nearHill) * 1.5);
            } else if (v > farHill) {
                // The far hills take on the near colour with depth: 0.1 below their line, the mix
                // is 30 %.
                colour = mixed(scene.far, scene.near, (v - farHill) * 3);
            }
            auto* pixel = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            pixel[0] = static_cast<std::uint8_t>(std::lround(std::clamp(colour.r, 0.0, 255.0)));
            pixel[1] = static_cast<std::uint8_t>(std::lround(std::clamp(colour.g, 0.0, 255.0)));
            pixel[2] = static_cast<std::uint8_t>(std::lround(std::clamp(colour.b, 0.0, 255.0)));
        }
    }
    return rgb;
}

// --- Voice ----------------------------------------------------------------

constexpr int kVoiceRate = 8000;

// A voice saying a few syllables: glottal pulses at a gliding pitch through
// the resonances (formants) of a vowel each, with rising and falling
// loudness. Not words, but speech-like sound the codec is made for.
std::vector<std::int16_t> syntheticVoice(int n) {
    struct Vowel {
        double f1, f2, f3;
    };
    static const std::array<Vowel, 5> kVowels = {{{730, 1090, 2440},
                                                  {270, 2290, 3010},
                                                  {300, 870, 2240},
                                                  {530, 1840, 2480},
                                                  {570, 840, 2410}}};
    // A syllable is 1760 samples and a gap 480. With 800 samples of silence at both ends, voice 0
    // has 6 * 2240 + 1600 = 15040 samples, or 1.88 seconds; the others have 32960, or 4.12
    // seconds.
    const int syllables = n == 0 ? 6 : 14;
    const int syllableSamples = kVoiceRate * 22 / 100;
    const int gapSamples = kVoiceRate * 6 / 100;
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(syllables) * (syllableSamples + gapSamples) +
                kVoiceRate / 5);
    out.resize(kVoiceRate / 10, 0.0);
    // Kept across syllables so that the pulse train runs on without a jump, while the resonators
    // start afresh with each one.
    double phase = 0;
    for (int s = 0; s < syllables; ++s) {
        // Steps of 3 through 5 vowels visit them all before one repeats: voice 0 takes 0, 3, 1, 4,
        // 2 and then 0 again.
        const Vowel& vowel = kVowels[static_cast<std::size_t>(s * 3 + n) % kVowels.size()];
        // Each resonator: y = a*x + b*y1 + c*y2 (two poles at the formant).
        struct Resonator {
            double a, b, c, y1 = 0, y2 = 0;
        };
        std::array<Resonator, 3> resonators{};
        const std::array<double, 3> centres = {vowel.f1, vowel.f2, vowel.f3};
        const std::array<double, 3> widths = {90, 110, 170};
        // The bandwidth sets the pole radius r and the formant its angle theta. As r is below 1,
        // the ringing dies away. Choosing a = 1 - b - c gives a gain of 1 at zero frequency. For
        // 730 Hz with a width of 90, r is about 0.965, b 1.62, c -0.93 and a 0.31.
        for (std::size_t k = 0; k < resonators.size(); ++k) {
            const double r = std::exp(-kDemoMediaPi * widths[k] / kVoiceRate);
            const double theta = 2 * kDemoMediaPi * centres[k] / kVoiceRate;
            resonators[k].b = 2 * r * std::cos(theta);
            resonators[k].c = -r * r;
            resonators[k].a = 1 - resonators[k].b - resonators[k].c;
        }
        for (int i = 0; i < syllableSamples; ++i) {
            const double t = static_cast<double>(i) / syllableSamples;
            // The pitch rises over the first syllables and falls at the end.
            const double pitch = 115 + 30 * std::sin(kDemoMediaPi * (s + t) / syllables) + 8 * t;
            // The phase counts whole pitch cycles, and its fraction is the place within the
            // current one. Adding up small steps lets the pitch glide without breaking the wave;
            // at 115 Hz a cycle lasts about 70 samples.
            phase += pitch / kVoiceRate;
            const double cycle = phase - std::floor(phase);
            // A glottal pulse: open for 40 % of the cycle, then closed.
            double source = cycle < 0.4 ? std::sin(kDemoMediaPi * cycle / 0.4) : 0.0;
            // Squared, the half sine averages 0.5 over the open 40 % of the cycle, which is 0.2
            // over all of it. Taking 0.2 away leaves the pulses without a constant offset.
            source = source * source - 0.2;
            double sample = source;
            // The resonators are chained: the output of one formant is the input of the next. The
            // older output must be saved before the newer one is overwritten.
            for (auto& res : resonators) {
                const double y = res.a * sample + res.b * res.y1 + res.c * res.y2;
                res.y2 = res.y1;
                res.y1 = y;
                sample = y;
            }
            // The envelope is zero at the start of a syllable and close to zero at its end, so
            // neither the resonator reset nor the silence after it makes a click. The second
            // factor varies the loudness between 0.6 and 1.0 from syllable to syllable.
            const double envelope = std::sin(kDemoMediaPi * t) * (0.8 + 0.2 * std::sin(s * 1.7));
            out.push_back(sample * envelope);
        }
        out.resize(out.size() + static_cast<std::size_t>(gapSamples), 0.0);
    }
    out.resize(out.size() + kVoiceRate / 10, 0.0);
    // The tiny starting value keeps the division below defined even if all samples were zero.
    double peak = 1e-9;
    for (const double sample : out) {
        peak = std::max(peak, std::abs(sample));
    }
    std::vector<std::int16_t> samples(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The loudest sample lands on 16000 in size, about half of what 16 bits hold, so the
        // conversion cannot overflow.
        samples[i] = static_cast<std::int16_t>(std::lround(out[i] / peak * 16000));
    }
    return samples;
}

// --- Documents ------------------------------------------------------------

// A zip archive of stored (uncompressed) entries, as the office formats are.
class DemoZip {
public:
    // Appends one entry: a 30-byte header, the name, then the content. Checksum and size are known
    // beforehand, so they go straight into the header. Names are not checked for duplicates.
    void add(const std::string& name, std::string_view content) {
        // The offset must be taken before the header is appended, since the directory points at
        // the header's first byte. After a first entry with a 5-byte name and 10 bytes of content,
        // the next offset is 45.
        Entry entry{
            name, crcOf(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
            static_cast<std::uint32_t>(content.size()), static_cast<std::uint32_t>(bytes_.size())};
        appendLittleEndian(bytes_, 0x04034b50, 4);
        appendLocalOrCentralTail(bytes_, entry, false);
        appendText(bytes_, name);
        appendText(bytes_, content);
        entries_.push_back(std::move(entry));
    }
    // Writes the central directory, which repeats the entries with their offsets, and then the end
    // record that tells readers where the directory lies.
    tq::Bytes finish() {
        const auto directory = static_cast<std::uint32_t>(bytes_.size());
        for (const auto& entry : entries_) {
            appendLittleEndian(bytes_, 0x02014b50, 4);
            appendLittleEndian(bytes_, 20, 2);  // made by
            appendLocalOrCentralTail(bytes_, entry, true);
            appendText(bytes_, entry.name);
        }
        // Has to be measured before the end record is appended, because the size covers the
        // directory entries alone.
        const auto size = static_cast<std::uint32_t>(bytes_.size()) - directory;
        appendLittleEndian(bytes_, 0x06054b50, 4);
        appendLittleEndian(bytes_, 0, 4);  // disk numbers
        appendLittleEndian(bytes_, static_cast<std::uint32_t>(entries_.size()), 2);
        appendLittleEndian(bytes_, static_cast<std::uint32_t>(entries_.size()), 2);
        appendLittleEndian(bytes_, size, 4);
        appendLittleEndian(bytes_, directory, 4);
        appendLittleEndian(bytes_, 0, 2);  // comment
        // The archive is moved out, so finish is called once, as the last step on a DemoZip.
        return std::move(bytes_);
    }

private:
    struct Entry {
        std::string name;
        std::uint32_t crc;
        std::uint32_t size;
        std::uint32_t offset;
    };
    // Local headers and directory entries share the fields from the version to the extra length,
    // in the same order; the directory adds a few more at the end. The fields are fixed in width,
    // so an added or reordered one makes the archive unreadable.
    static void appendLocalOrCentralTail(tq::Bytes& out, const Entry& entry, bool central) {
        appendLittleEndian(out, 20, 2);        // version needed
        appendLittleEndian(out, 1u << 11, 2);  // UTF-8 names
        appendLittleEndian(out, 0, 2);         // stored
        appendLittleEndian(out, 0x5021, 2);    // 1 January 2020, 10:01
        appendLittleEndian(out, 0x5021, 2);
        appendLittleEndian(out, entry.crc, 4);
        // Compressed and plain size are the same number, because the entries are stored as they
        // are.
        appendLittleEndian(out, entry.size, 4);
        appendLittleEndian(out, entry.size, 4);
        appendLittleEndian(out, static_cast<std::uint32_t>(entry.name.size()), 2);
        appendLittleEndian(out, 0, 2);  // extra
        if (central) {
            appendLittleEndian(out, 0, 2);  // comment
            appendLittleEndian(out, 0, 2);  // disk
            appendLittleEndian(out, 0, 2);  // internal attributes
            appendLittleEndian(out, 0, 4);  // external attributes
            appendLittleEndian(out, entry.offset, 4);
        }
    }

    tq::Bytes bytes_;
    std::vector<Entry> entries_;
};

// Needed for titles, which come from file names: "A&B" would otherwise break the XML. Going
// character by character keeps the ampersands it inserts from being escaped again. UTF-8 bytes
// pass through unchanged.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The defaults cover parts by their extension; the overrides name the parts that need a type more
// exact than plain XML.
std::string contentTypes(const std::string& overrides) {
    return std::string(kXmlHead) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
           overrides + "</Types>";
}

std::string relationships(const std::string& items) {
    return std::string(kXmlHead) +
           "<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           items + "</Relationships>";
}

// The arguments go in unescaped, so they must be plain text such as the literals used here. A
// target is read relative to the folder of the part that owns the relationship.
std::string relationship(const char* id, const char* type, const char* target) {
    return std::string("<Relationship Id=\"") + id +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type +
           "\" Target=\"" + target + "\"/>";
}

// Writes the three parts a reader follows in turn: the content types, the package relationship
// that names the main part, and the document with the title and one fixed sentence as paragraphs.
tq::Bytes wordDocument(const std::string& title) {
    DemoZip zip;
    zip.add(
        "[Content_Types].xml",
        contentTypes("<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                     "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"));
    zip.add("_rels/.rels",
            relationships(relationship("rId1", "officeDocument", "word/document.xml")));
    const auto paragraph = [](const std::string& text) {
        return "<w:p><w:r><w:t>" + xmlEscaped(text) + "</w:t></w:r></w:p>";
    };
    zip.add("word/document.xml",
            std::string(kXmlHead) +
                "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/"
                "main\"><w:body>" +
                paragraph(title) + paragraph("这是开发服务器生成的示例文档。") +
                "</w:body></w:document>");
    return zip.finish();
}

// Takes one step more than the Word file: the package points to the workbook, and the workbook's
// own relationships point to the sheet.
tq::Bytes spreadsheet(const std::string& title) {
    DemoZip zip;
    zip.add(
        "[Content_Types].xml",
        contentTypes("<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                     "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                     "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
                     "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"));
    zip.add("_rels/.rels",
            relationships(relationship("rId1", "officeDocument", "xl/workbook.xml")));
    // The r:id here must match the id in the workbook's relationships part, or the sheet is not
    // found.
    zip.add("xl/workbook.xml",
            std::string(kXmlHead) +
                "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    zip.add("xl/_rels/workbook.xml.rels",
            relationships(relationship("rId1", "worksheet", "worksheets/sheet1.xml")));
    // Inline strings hold the text in the cell itself, so the package needs no shared string
    // table.
    std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + xmlEscaped(title) +
                       "</t></is></c></row>";
    // Rows 2 to 5 hold quarters 1 to 4 with the values 217, 317, 417 and 517.
    for (int r = 2; r <= 5; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
                "\" t=\"inlineStr\"><is><t>第" + std::to_string(r - 1) +
                "季度</t></is></c><c r=\"B" + std::to_string(r) + "\"><v>" +
                std::to_string(100 * r + 17) + "</v></c></row>";
    }
    zip.add("xl/worksheets/sheet1.xml",
            std::string(kXmlHead) +
                "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                "<sheetData>" +
                rows + "</sheetData></worksheet>");
    return zip.finish();
}

// The chain is package, presentation, slide, with rId1 joining the last two through the
// presentation's relationships part.
tq::Bytes presentation(const std::string& title) {
    DemoZip zip;
    zip.add(
        "[Content_Types].xml",
        contentTypes("<Override PartName=\"/ppt/presentation.xml\" ContentType=\"application/"
                     "vnd.openxmlformats-officedocument.presentationml.presentation.main+xml\"/>"
                     "<Override PartName=\"/ppt/slides/slide1.xml\" ContentType=\"application/"
                     "vnd.openxmlformats-officedocument.presentationml.slide+xml\"/>"));
    zip.add("_rels/.rels",
            relationships(relationship("rId1", "officeDocument", "ppt/presentation.xml")));
    // Sizes are in units of 914400 to the inch, so the slide measures 10 by 7.5 inches.
    zip.add("ppt/presentation.xml",
            std::string(kXmlHead) +
                "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/"
                "main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships\"><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId1\"/></p:sldIdLst>"
                "<p:sldSz cx=\"9144000\" cy=\"6858000\"/><p:notesSz cx=\"6858000\" "
                "cy=\"9144000\"/></p:presentation>");
    zip.add("ppt/_rels/presentation.xml.rels",
            relationships(relationship("rId1", "slide", "slides/slide1.xml")));
    // The single text box is 9 inches wide and starts half an inch from the left edge; it shows
    // the escaped title.
    zip.add("ppt/slides/slide1.xml",
            std::string(kXmlHead) +
                "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><p:cSld>"
                "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
                "</p:nvGrpSpPr><p:grpSpPr/><p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title\"/>"
                "<p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"457200\" "
                "y=\"2743200\"/><a:ext cx=\"8229600\" cy=\"1143000\"/></a:xfrm></p:spPr>"
                "<p:txBody><a:bodyPr/><a:p><a:r><a:t>" +
                xmlEscaped(title) +
                "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>");
    return zip.finish();
}

// A one-page PDF. Its standard font has no Chinese glyphs: the page says in
// ASCII what it is; the name stays the file's.
tq::Bytes pdfDocument(std::size_t serial) {
    // The serial counts from 0 and the printed number from 1. The text goes into a PDF string
    // unescaped, which works because it has no parentheses or backslashes.
    const std::string text = "Tuqora demo document " + std::to_string(serial + 1);
    const std::string stream =
        "BT /F1 24 Tf 72 720 Td (" + text +
        ") Tj ET\nBT /F1 12 Tf 72 690 Td (Made by the development server.) Tj ET\n";
    // The position in this list gives the object number, so the first entry is object 1.
    // References such as "4 0 R" depend on that order, and an inserted object means renumbering
    // them.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is noted before the object is written, as the cross-reference table needs its
        // first byte. The header line has 9 bytes, so object 1 starts at 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // The count is one more than the objects, because entry 0 heads the list of free objects.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const auto offset : offsets) {
        // A table entry must be exactly 20 bytes, including the space before the line end: object
        // 1 gives "0000000009 00000 n ". Readers find an entry by multiplying, so the widths must
        // not change.
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return tq::Bytes(pdf.begin(), pdf.end());
}

// The size check keeps the subtraction from wrapping when the text is shorter than the ending.
// Case counts: ".PDF" does not match ".pdf".
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct DemoMessageFileKind {
    const char* name;
    const char* mime;
};
// The position in this table is also the number in the resource id, so reordering the rows would
// put other names behind ids already stored.
constexpr std::array<DemoMessageFileKind, tqdev::kDemoMessageFileCount> kDemoMessageFiles = {{
    {"项目计划书.pdf", "application/pdf"},
    {"需求说明.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"季度报表.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"release-notes.txt", "text/plain"},
}};

// Made once per process: the seed, the checks at start and the tests ask
// for the same files.
std::mutex g_demoMediaMutex;
// Counts requests, not files made. It is atomic because it is raised outside the mutex. The first
// request for a message file adds two, one in madeOnce and one in demoDocument.
std::atomic<std::size_t> g_demoFilesAskedFor{0};

// Looks n up and calls make when it is missing. References stay valid because map nodes do not
// move and nothing is erased. If make throws, no entry is added and the next call tries again.
template <class Make>
const TqDevDemoFile& madeOnce(std::map<int, TqDevDemoFile>& made, int n, Make make) {
    ++g_demoFilesAskedFor;
    // Held while the file is made, so two threads cannot make the same one. The mutex is not
    // recursive: a make function must not ask for another file through madeOnce. The demoDocument
    // call inside demoMessageFile is fine, as it takes no lock.
    std::lock_guard lock(g_demoMediaMutex);
    auto found = made.find(n);
    if (found == made.end()) {
        found = made.emplace(n, make()).first;
    }
    return found->second;
}

// The demo files' resource ids, known without making the files: a start
// over a seeded state finds them all stored and makes none.
std::string demoPictureResourceId(int n, const std::string& suffix) {
    // The ids count from 0 while the file names shown to users count from 1: res-demo-picture-0 is
    // picture-1.png. Stored files are found again by these ids, so a changed form would store them
    // all a second time.
    return "res-demo-picture-" + std::to_string(n) + suffix;
}

std::string demoVoiceResourceId(int which) { return "res-demo-voice-" + std::to_string(which); }

std::string demoMessageFileResourceId(int which) {
    return "res-demo-file-" + std::to_string(which);
}

// The scene is laid out in fractions of the picture, so the same n gives the same view at any
// size. A thumbnail is therefore drawn directly, not scaled down.
TqDevDemoFile picture(int n, int width, int height, const std::string& suffix) {
    TqDevDemoFile file;
    file.resourceId = demoPictureResourceId(n, suffix);
    file.fileName = "picture-" + std::to_string(n + 1) + suffix + ".png";
    file.mimeType = "image/png";
    file.width = width;
    file.height = height;
    file.bytes = tqdev::encodePng(width, height, landscape(n, width, height));
    return file;
}

}  // namespace

// Needs 3 bytes per pixel, row by row from the top, and throws if the count is off. The result is
// the signature followed by a header chunk, one data chunk with all the pixels and an empty end
// chunk.
tq::Bytes tqdev::encodePng(int width, int height, const std::vector<std::uint8_t>& rgb) {
    if (width <= 0 || height <= 0 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
        throw std::invalid_argument("a PNG of the wrong number of pixels");
    }
    tq::Bytes raw;
    // PNG puts a filter byte before each row, so 480 by 360 pixels make 360 rows of 1441 bytes, or
    // 518760 in all.
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    raw.reserve((row + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        const auto* start = rgb.data() + row * static_cast<std::size_t>(y);
        raw.insert(raw.end(), start, start + row);
    }
    // The buffer starts at zlib's upper bound. compress2 then sets packedSize to what it used, and
    // the buffer is cut to that.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    tq::Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) !=
        Z_OK) {
        throw std::runtime_error("zlib could not compress a picture");
    }
    packed.resize(packedSize);
    tq::Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    tq::Bytes header;
    appendBigEndian(header, static_cast<std::uint32_t>(width));
    appendBigEndian(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    appendPngChunk(png, "IHDR", header);
    appendPngChunk(png, "IDAT", packed);
    appendPngChunk(png, "IEND", {});
    return png;
}

// Codes the samples as an AMR file at 8000 Hz in the 12.2 kbit/s mode. Without samples the result
// is the file header alone; an encoder error gives no result.
std::optional<tq::Bytes> tqdev::encodeAmrNarrowband(const std::vector<std::int16_t>& samples) {
    // A frame is 20 ms: 160 samples at 8000 Hz. Voice 0 with its 15040 samples makes exactly 94
    // frames.
    constexpr std::size_t kFrameSamples = 160;
    void* encoder = tqdev_amrnb::Encoder_Interface_init(0);
    if (encoder == nullptr) {
        return std::nullopt;
    }
    tq::Bytes out = {'#', '!', 'A', 'M', 'R', '\n'};
    std::array<std::int16_t, kFrameSamples> frame{};
    std::array<unsigned char, 64> coded{};
    bool failed = false;
    for (std::size_t at = 0; at < samples.size() && !failed; at += kFrameSamples) {
        // Clearing the frame first pads a short last frame with silence instead of leftovers from
        // the one before.
        frame.fill(0);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at),
                    std::min(kFrameSamples, samples.size() - at), frame.begin());
        const int size = tqdev_amrnb::Encoder_Interface_Encode(encoder, tqdev_amrnb::MR122,
                                                               frame.data(), coded.data(), 0);
        if (size <= 0 || static_cast<std::size_t>(size) > coded.size()) {
            // The loop ends through a flag and not a return, so that the encoder below is released
            // on failure too.
            failed = true;
        } else {
            out.insert(out.end(), coded.begin(), coded.begin() + size);
        }
    }
    tqdev_amrnb::Encoder_Interface_exit(encoder);
    if (failed) {
        return std::nullopt;
    }
    return out;
}

std::size_t tqdev::demoFilesAskedFor() { return g_demoFilesAskedFor; }

// The unit changes at 1024 * 1024 bytes: 1536 gives "1.5KB" and 1048576 gives "1.0MB". Zero gives
// "0.0KB".
std::string tqdev::demoSizeText(std::size_t bytes) {
    char text[32];
    if (bytes < 1024 * 1024) {
        std::snprintf(text, sizeof text, "%.1fKB", static_cast<double>(bytes) / 1024);
    } else {
        std::snprintf(text, sizeof text, "%.1fMB", static_cast<double>(bytes) / (1024 * 1024));
    }
    return text;
}

// Numbers past the last picture wrap round to the first. The reference lives as long as the
// process.
const TqDevDemoFile& tqdev::demoPicture(int n) {
    static std::map<int, TqDevDemoFile> made;
    return madeOnce(made, n % kDemoPictureCount,
                    [&] { return picture(n % kDemoPictureCount, 480, 360, ""); });
}

// Has a map of its own, since it uses the same numbers as demoPicture for other files. 300 by 225
// keeps the 4:3 shape of the full picture.
const TqDevDemoFile& tqdev::demoPictureThumbnail(int n) {
    static std::map<int, TqDevDemoFile> made;
    return madeOnce(made, n % kDemoPictureCount,
                    [&] { return picture(n % kDemoPictureCount, 300, 225, kDemoThumbnailSuffix); });
}

// A failed encoding is thrown, so it leaves no entry behind; storeDemoMedia turns it into its
// error text.
const TqDevDemoFile& tqdev::demoVoice(int n) {
    static std::map<int, TqDevDemoFile> made;
    return madeOnce(made, n % kDemoVoiceCount, [&] {
        TqDevDemoFile file;
        const int which = n % kDemoVoiceCount;
        file.resourceId = demoVoiceResourceId(which);
        file.fileName = "voice-" + std::to_string(which + 1) + ".amr";
        file.mimeType = "voice";
        auto amr = encodeAmrNarrowband(syntheticVoice(which));
        if (!amr) {
            throw std::runtime_error("the AMR encoder failed");
        }
        file.bytes = std::move(*amr);
        return file;
    });
}

// Picks the format by the ending of the name, with the MIME type consulted for PDF alone. Names
// with another ending become a short text file, whatever their type says.
TqDevDemoFile tqdev::demoDocument(const std::string& resourceId, const std::string& fileName,
                                  const std::string& mimeType) {
    ++g_demoFilesAskedFor;
    TqDevDemoFile file;
    file.resourceId = resourceId;
    file.fileName = fileName;
    file.mimeType = mimeType;
    // Without a dot rfind returns npos, and the whole name is the title; "release-notes.txt" gives
    // "release-notes".
    const auto title = fileName.substr(0, fileName.rfind('.'));
    if (mimeType == "application/pdf" || endsWith(fileName, ".pdf")) {
        // The number printed in the PDF comes from the name's hash, giving 1 to 1000. The same
        // name gives the same bytes within a run, but std::hash may differ between standard
        // libraries.
        file.bytes = pdfDocument(std::hash<std::string>{}(fileName) % 1000);
    } else if (endsWith(fileName, ".docx")) {
        file.bytes = wordDocument(title);
    } else if (endsWith(fileName, ".xlsx")) {
        file.bytes = spreadsheet(title);
    } else if (endsWith(fileName, ".pptx")) {
        file.bytes = presentation(title);
    } else {
        const std::string text = title + "\n\n这是开发服务器生成的示例文件。\n";
        file.bytes.assign(text.begin(), text.end());
    }
    return file;
}

// Wraps n as the other demo files do. It must not be negative, because the remainder is used as an
// index into the table.
const TqDevDemoFile& tqdev::demoMessageFile(int n) {
    static std::map<int, TqDevDemoFile> made;
    const int which = n % kDemoMessageFileCount;
    return madeOnce(made, which, [&] {
        const auto& kind = kDemoMessageFiles[static_cast<std::size_t>(which)];
        return demoDocument(demoMessageFileResourceId(which), kind.name, kind.mime);
    });
}

namespace {

// Makes the file only when it is missing: the pictures' drawing and
// compression and the voices' encoding are most of a start's work.
template <class Make>
bool putDemoFile(TqDevResourceStore& resources, std::int64_t orgId, const std::string& resourceId,
                 Make make, std::string& error) {
    // A file already stored is left as it is, and make is not called, so it does not count as
    // asked for either.
    if (resources.find(orgId, resourceId)) {
        return true;
    }
    // The file must carry the id that was looked up, or the next start would miss it and store it
    // again.
    const TqDevDemoFile& file = make();
    if (!resources.put(orgId, file.resourceId, file.fileName, file.mimeType, "tq-demo",
                       file.bytes)) {
        error = "the demo file " + file.resourceId + " could not be stored";
        return false;
    }
    return true;
}

}  // namespace

// May run at each start: what is stored already is skipped, so a run that stopped halfway is taken
// up where files are missing. The first failure ends it with false and a text in error; files
// stored before that stay.
bool tqdev::storeDemoMedia(TqDevStore& store, TqDevResourceStore& resources, std::string& error) {
    try {
        // Resources belong to an organisation, so the lookup and the storing are repeated for
        // each, while the bytes come from the shared maps.
        for (const auto& org : store.organisations()) {
            for (int n = 0; n < kDemoPictureCount; ++n) {
                if (!putDemoFile(
                        resources, org.orgId, demoPictureResourceId(n, ""),
                        [n]() -> const TqDevDemoFile& { return demoPicture(n); }, error) ||
                    !putDemoFile(
                        resources, org.orgId, demoPictureResourceId(n, kDemoThumbnailSuffix),
                        [n]() -> const TqDevDemoFile& { return demoPictureThumbnail(n); }, error)) {
                    return false;
                }
            }
            for (int n = 0; n < kDemoVoiceCount; ++n) {
                if (!putDemoFile(
                        resources, org.orgId, demoVoiceResourceId(n),
                        [n]() -> const TqDevDemoFile& { return demoVoice(n); }, error)) {
                    return false;
                }
            }
            for (int n = 0; n < kDemoMessageFileCount; ++n) {
                if (!putDemoFile(
                        resources, org.orgId, demoMessageFileResourceId(n),
                        [n]() -> const TqDevDemoFile& { return demoMessageFile(n); }, error)) {
                    return false;
                }
            }
        }
        // The documents and the library's files: their rows name the
        // resource; what they list of it follows the bytes made.
        struct Named {
            std::int64_t orgId;
            std::string resourceId, name, mime;
        };
        // Gathers the rows first and returns them as a list, so the SELECT is finished before the
        // loops below update the same table. The queries must yield organisation, resource id,
        // name and type in this order.
        const auto missing = [&](const char* sql) {
            std::vector<Named> out;
            TqDevStatement s(store.db(), sql);
            while (s.step()) {
                Named named{s.integer(0), s.text(1), s.text(2), s.text(3)};
                // Rows without a resource id have nothing to store and are passed over.
                if (!named.resourceId.empty() && !resources.find(named.orgId, named.resourceId)) {
                    out.push_back(std::move(named));
                }
            }
            return out;
        };
        for (const auto& doc :
             missing("SELECT org_id, resource_id, name, mime_type FROM documents")) {
            const auto file = demoDocument(doc.resourceId, doc.name, doc.mime);
            if (!putDemoFile(
                    resources, doc.orgId, file.resourceId,
                    [&file]() -> const TqDevDemoFile& { return file; }, error)) {
                return false;
            }
            // The size is written after the file has been stored, so a failed store leaves the row
            // untouched. Rows whose resource was there already keep the size they have.
            TqDevStatement s(store.db(),
                             "UPDATE documents SET show_size = ? WHERE org_id = ? AND "
                             "resource_id = ?");
            s.bind(1, demoSizeText(file.bytes.size())).bind(2, doc.orgId).bind(3, doc.resourceId);
            s.run();
        }
        for (const auto& lib :
             missing("SELECT org_id, resource_id, name, mime_type FROM lib_files")) {
            const auto file = demoDocument(lib.resourceId, lib.name, lib.mime);
            if (!putDemoFile(
                    resources, lib.orgId, file.resourceId,
                    [&file]() -> const TqDevDemoFile& { return file; }, error)) {
                return false;
            }
            // Library rows hold the size as a number of bytes, not as text like the documents,
            // along with the MD5 of the generated bytes in hex.
            TqDevStatement s(store.db(),
                             "UPDATE lib_files SET file_size = ?, md5 = ? WHERE org_id = ? AND "
                             "resource_id = ?");
            s.bind(1, static_cast<std::int64_t>(file.bytes.size()))
                .bind(2, tqdev::md5Hex(file.bytes))
                .bind(3, lib.orgId)
                .bind(4, lib.resourceId);
            s.run();
        }
    } catch (const std::exception& e) {
        // Errors thrown while files are made or rows are read and written end up here, so the
        // caller has one way to learn of a failure.
        error = std::string("the demo files: ") + e.what();
        return false;
    }
    return true;
}
