/*
 * Checks multipart/form-data parsing against one table of content types and bodies, each paired
 * with an expected error kind or with the expected parts. The table runs twice: through
 * MultipartParser::parse on a string, and through MultipartParser::locate on a file, whose places
 * are read back into the same part type so that both results meet one expectation. The file run
 * adds bodies sized to put the opening or a delimiter around the edge of a search piece. The other
 * tests pin the error texts, the parameter and prefix helpers, and a binary body of 3,000,000
 * bytes.
 */
#include "http/multipart_parser.hpp"
#include "http/received_body.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace ambertide {
namespace {

using Kind = MultipartError::Kind;

// The first three arguments share one type, so swapping them still compiles; keep the order name,
// filename, content type, body.
MultipartPart part(std::optional<std::string> name, std::optional<std::string> filename,
                   std::optional<std::string> contentType, std::string body) {
    return MultipartPart{std::move(name), std::move(filename), std::move(contentType),
                         std::move(body)};
}

struct Case {
    const char* name;
    std::optional<std::string> contentType;
    std::string body;
    // When set, the runners check only the error's kind and never look at `parts`.
    std::optional<Kind> error; // or the parts:
    // Empty with no error means that the body must parse successfully and yield no parts, as a
    // closing delimiter alone does.
    std::vector<MultipartPart> parts;
};

// With this boundary the delimiter in a body is `--XyZ`. Cases about the header itself spell out
// their own content type.
const std::string TYPE = "multipart/form-data; boundary=XyZ";

// The rows fix where parsing is strict. The media type matches in any case, but `boundary=` only
// in lower case. The opening may end in LF alone, while later delimiters need CR LF before them.
// That CR LF belongs to the delimiter: a photo sent as `\xff\xd8\r\n\r\n--XyZ--` keeps its own
// first line break and loses the second. A part without a blank line is skipped, but a missing
// closing delimiter makes the whole body malformed.
std::vector<Case> bodyCases() {
    return {
        {"message and photo",
         TYPE,
         "--XyZ\r\nContent-Disposition: form-data; name=\"message\"\r\n\r\nHello wall\r\n"
         "--XyZ\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"my cat.jpg\"\r\n"
         "Content-Type:  image/jpeg \r\n\r\n\xff\xd8\r\n\r\n--XyZ--\r\n",
         std::nullopt,
         {part("message", std::nullopt, std::nullopt, "Hello wall"),
          part("photo", "my cat.jpg", "image/jpeg", "\xff\xd8\r\n")}},
        {"no content type", std::nullopt, "--XyZ--", Kind::notMultipart, {}},
        {"other media type", "application/json; boundary=XyZ", "--XyZ--", Kind::notMultipart, {}},
        {"media type in mixed case",
         "Multipart/Form-Data; boundary=XyZ",
         "--XyZ--",
         std::nullopt,
         {}},
        {"boundary with upper-case B",
         "multipart/form-data; Boundary=XyZ",
         "--XyZ--",
         Kind::malformed,
         {}},
        {"empty boundary", "multipart/form-data; boundary=", "----", Kind::malformed, {}},
        {"quoted boundary with a space",
         "multipart/form-data; boundary=\"a b\"",
         "--a b\r\nContent-Disposition: form-data; name=\"m\"\r\n\r\nx\r\n--a b--",
         std::nullopt,
         {part("m", std::nullopt, std::nullopt, "x")}},
        {"boundary before another parameter",
         "multipart/form-data; boundary=XyZ; charset=utf-8",
         "--XyZ--",
         std::nullopt,
         {}},
        {"boundary of one double quote",
         "multipart/form-data; boundary=\"",
         "--\"\r\nX: 1\r\n\r\nbody\r\n--\"--",
         std::nullopt,
         {part(std::nullopt, std::nullopt, std::nullopt, "body")}},
        {"no opening delimiter", TYPE, "hello", Kind::malformed, {}},
        {"preamble is ignored",
         TYPE,
         "This is a preamble\r\n--XyZ\r\nContent-Disposition: form-data; "
         "name=\"m\"\r\n\r\nv\r\n--XyZ--",
         std::nullopt,
         {part("m", std::nullopt, std::nullopt, "v")}},
        {"part after LF alone",
         TYPE,
         "--XyZ\nContent-Disposition: form-data; name=\"m\"\r\n\r\nv\r\n--XyZ--",
         std::nullopt,
         {part("m", std::nullopt, std::nullopt, "v")}},
        {"delimiters after LF alone",
         TYPE,
         "--XyZ\nContent-Disposition: form-data; name=\"m\"\n\nv\n--XyZ--",
         Kind::malformed,
         {}},
        {"last part without a delimiter",
         TYPE,
         "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--XyZ\r\n"
         "Content-Disposition: form-data; name=\"b\"\r\n\r\n2",
         Kind::malformed,
         {}},
        {"boundary inside content without CR LF is content",
         TYPE,
         "--XyZ\r\nContent-Disposition: form-data; name=\"m\"\r\n\r\na--XyZb\r\n--XyZ--",
         std::nullopt,
         {part("m", std::nullopt, std::nullopt, "a--XyZb")}},
        {"filename listed before name gives the file name as name",
         TYPE,
         "--XyZ\r\nContent-Disposition: form-data; filename=\"pic.png\"; name=\"photo\"\r\n\r\n"
         "x\r\n--XyZ--",
         std::nullopt,
         {part("pic.png", "pic.png", std::nullopt, "x")}},
        {"unquoted name gives none, empty header value is ignored",
         TYPE,
         "--XyZ\r\nContent-Disposition: form-data; name=m\r\nContent-Type:\r\n\r\nv\r\n--XyZ--",
         std::nullopt,
         {part(std::nullopt, std::nullopt, std::nullopt, "v")}},
        {"later headers replace earlier ones",
         TYPE,
         "--XyZ\r\nContent-Type: text/plain\r\nContent-Disposition: form-data; name=\"a\"\r\n"
         "content-type: text/html\r\nCONTENT-DISPOSITION: form-data\r\n\r\nv\r\n--XyZ--",
         std::nullopt,
         {part(std::nullopt, std::nullopt, "text/html", "v")}},
        {"unreadable parts are skipped",
         TYPE,
         "--XyZ\r\nno blank line\r\n--XyZ\r\nX: \xff\r\n\r\nbad head\r\n--XyZ\r\n"
         "Content-Disposition: form-data; name=\"ok\"\r\n\r\n\r\n--XyZ--ignored",
         std::nullopt,
         {part("ok", std::nullopt, std::nullopt, "")}},
        {"closing delimiter alone", TYPE, "--XyZ--", std::nullopt, {}},
    };
}

TEST(MultipartParserTest, TableOfBodies) {
    for (const auto& c : bodyCases()) {
        SCOPED_TRACE(c.name);
        if (c.error) {
            try {
                MultipartParser::parse(c.contentType, c.body);
                // Reached only if nothing was thrown; it records the failure without leaving the
                // loop, so later rows still run.
                ADD_FAILURE() << "parsed without error";
            } catch (const MultipartError& error) {
                EXPECT_EQ(error.kind(), *c.error);
            }
        } else {
            EXPECT_EQ(MultipartParser::parse(c.contentType, c.body), c.parts);
        }
    }
}

TEST(MultipartParserTest, ErrorsCarryTheClientMessages) {
    EXPECT_STREQ(MultipartError(Kind::notMultipart).what(),
                 "Use multipart/form-data with a message and an optional photo.");
    EXPECT_STREQ(MultipartError(Kind::malformed).what(), "Malformed multipart body");
}

TEST(MultipartParserTest, DispositionParameterAndStarts) {
    using P = MultipartParser;
    EXPECT_EQ(P::dispositionParameter(R"(form-data; name="a"; filename="x y.jpg")", "filename"),
              "x y.jpg");
    // The parameter must be written as name, equals sign and quote with nothing between them; a
    // space gives no value.
    EXPECT_EQ(P::dispositionParameter(R"(form-data; name = "a")", "name"), std::nullopt);
    // A value without its closing quote counts as absent, not as the rest of the text.
    EXPECT_EQ(P::dispositionParameter(R"(form-data; name="open)", "name"), std::nullopt);
    EXPECT_EQ(P::dispositionParameter(R"(form-data; Name="a")", "name"), std::nullopt);
    // A backslash does not escape a quote: the value ends at the second quote and keeps the
    // backslash, giving `a\`.
    EXPECT_EQ(P::dispositionParameter(R"(name="a\"b")", "name"), "a\\");
    EXPECT_TRUE(P::starts("abc", "bc", 1));
    // Position 3 is the end of the text, where an empty prefix still matches but `c` no longer
    // does.
    EXPECT_TRUE(P::starts("abc", "", 3));
    EXPECT_FALSE(P::starts("abc", "c", 3));
    // A negative position gives false rather than being converted to a huge unsigned index.
    EXPECT_FALSE(P::starts("abc", "a", -1));
    EXPECT_FALSE(P::starts("abc", "bcd", 1));
}

TEST(MultipartParserTest, LargeBinaryBodyIsReturnedByteForByte) {
    std::string photo;
    for (int i = 0; i < 3'000'000; ++i) {
        // The product passes 32 bits before the loop ends, so it is unsigned, where wrapping is
        // defined. 7919 is 239 modulo 256, so the bytes run 0, 239, 222 and so on through all 256
        // values. CR (13) is followed by 252, never by LF, so no delimiter can appear inside the
        // photo.
        photo.push_back(static_cast<char>((static_cast<unsigned>(i) * 7919U) % 256U));
    }
    const std::string body = "--XyZ\r\nContent-Disposition: form-data; name=\"photo\"\r\n\r\n" +
                             photo + "\r\n--XyZ--\r\n";
    const auto parts = MultipartParser::parse(TYPE, body);
    // Stops the test here on a wrong count, since the next line indexes the first part.
    ASSERT_EQ(parts.size(), 1U);
    // Compared inside EXPECT_TRUE, so a mismatch does not print both strings of 3,000,000 bytes.
    EXPECT_TRUE(parts[0].body == photo);
}

// The parts of a body, read from the places `locate` finds in its file.
std::vector<MultipartPart> partsInFile(const Case& c, const testing::TempDir& folder) {
    // The file has to stay open to reading until the loop ends: a place carries only an offset and
    // a length for its content.
    const auto file = ReceivedBody::create(folder.path().string(), {});
    file->append(c.body);
    std::vector<MultipartPart> parts;
    for (auto& place : MultipartParser::locate(c.contentType, *file)) {
        parts.push_back(part(place.name, place.filename, place.contentType,
                             file->read(place.offset, static_cast<std::size_t>(place.length))));
    }
    return parts;
}

// A body in a file is searched a piece at a time: its parts are the same as in memory, also where
// the opening or a delimiter crosses from one piece into the next.
TEST(MultipartParserTest, ABodyInAFileHasTheSamePartsAsInMemory) {
    const testing::TempDir folder;
    std::vector<Case> cases = bodyCases();
    // The added cases reach an edge only while this equals the size of the pieces the file search
    // reads. With another value they could still pass without testing a crossing.
    constexpr std::size_t PIECE = 262144;
    const std::string head = "--XyZ\r\nContent-Disposition: form-data; name=\"photo\"\r\n\r\n";
    // Searches start after the opening's line break; the delimiter (7 bytes) and the opening (5)
    // begin `shift` bytes before the end of a piece.
    const std::size_t from = std::string("--XyZ\r\n").size();
    for (const std::size_t shift : {1, 3, 6, 7}) {
        // The rest of the head after `from` is 48 bytes, so for shift 1 the photo has 262144 - 1 -
        // 48 = 262095. The delimiter then starts 262143 bytes into the search, with its CR in one
        // piece and its LF in the next. At shift 7 it just fits before the edge.
        const std::string photo(PIECE - shift - (head.size() - from), 'p');
        cases.push_back({"delimiter across pieces",
                         TYPE,
                         head + photo + "\r\n--XyZ--",
                         std::nullopt,
                         {part("photo", std::nullopt, std::nullopt, photo)}});
        // The search for the opening starts at the body's first byte, so the filler alone sets its
        // position. Shifts 1 and 3 split the opening itself, 6 separates its CR from its LF, and 7
        // ends the whole line at the edge.
        cases.push_back({"opening across pieces",
                         TYPE,
                         std::string(PIECE - shift, 'a') + head + "x\r\n--XyZ--",
                         std::nullopt,
                         {part("photo", std::nullopt, std::nullopt, "x")}});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.error) {
            try {
                // Malformed bodies must throw from the file search too, with the same kind as in
                // memory.
                partsInFile(c, folder);
                ADD_FAILURE() << "parsed without error";
            } catch (const MultipartError& error) {
                EXPECT_EQ(error.kind(), *c.error);
            }
        } else {
            EXPECT_TRUE(partsInFile(c, folder) == c.parts);
        }
    }
}

} // namespace
} // namespace ambertide
