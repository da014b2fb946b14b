/*
 * Turns scenery text into objects, tags, entries and sounds, throwing an InputError at the first
 * mistake and collecting warnings for what can still be used. readScenery loads the bytes and
 * hands them to parseScenery with a loader for WAV files; parseScenery runs a Parser once, and
 * that pulls tokens from a Lexer one at a time. Objects, entries and sounds lie in flat vectors of
 * the Scenery and refer to each other by index, so an index must be taken from the vector's size
 * just before the push.
 */
#include "scenery.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "numbers.h"
#include "place.h"

namespace zp {

namespace {

enum class TokenKind { Word, Number, Text, End };

// For a Text, text excludes the quotes while pos is that of the opening quote, so the character at
// offset i stands at column pos.column + 1 + i. The default kind is what next() returns at the end
// of the input.
struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    SourcePos pos;
};

// Holds a view of the content and a reference to the file name, so both must outlive it.
class Lexer {
public:
    Lexer(std::string_view content, const std::string& file) : s_(content), file_(file) {}

    Token next() {
        skipBlanksAndComments();
        Token token;
        // Taken after the blanks are skipped, so that messages point at the token's first
        // character; an End token gets the position where the input stops.
        token.pos = {line_, column()};
        if (at_ >= s_.size()) return token;
        const char c = s_[at_];
        // A text has no escapes and must close on its own line, so it cannot contain a quote. A
        // '#' inside it is ordinary text, not a comment.
        if (c == '"') {
            const size_t start = ++at_;
            while (at_ < s_.size() && s_[at_] != '"' && s_[at_] != '\n' && s_[at_] != '\r') ++at_;
            if (at_ >= s_.size() || s_[at_] != '"')
                throw InputError(file_, token.pos, "unterminated text: no closing '\"' on this line");
            token.kind = TokenKind::Text;
            token.text = std::string(s_.substr(start, at_ - start));
            ++at_;
            checkText(token);
            return token;
        }
        const size_t start = at_;
        // Takes at least one character or throws, because blanks, '#' and '"' were dealt with
        // above; so each call moves forward. A quote or '#' ends a word even with no blank before
        // it.
        while (at_ < s_.size() && !isSeparator(s_[at_])) {
            const unsigned char u = static_cast<unsigned char>(s_[at_]);
            if (u < 0x21 || u > 0x7E)
                throw InputError(file_, {line_, column()}, "unexpected character (byte " + std::to_string(u) + ")");
            ++at_;
        }
        token.text = std::string(s_.substr(start, at_ - start));
        // The first character alone decides the kind. A token such as -abc is therefore a Number
        // here and is refused only when readValue parses it.
        token.kind = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' ? TokenKind::Number : TokenKind::Word;
        return token;
    }

private:
    static bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '#'; }
    // Columns start at 1 and count bytes: a tab counts as one, a multi-byte character as several.
    int column() const { return static_cast<int>(at_ - lineStart_) + 1; }

    // A '\r' is a mere blank, so CRLF files count their lines right. A comment stops before its
    // '\n', which leaves the newline branch to count the line.
    void skipBlanksAndComments() {
        while (at_ < s_.size()) {
            const char c = s_[at_];
            if (c == '\n') {
                ++at_;
                ++line_;
                lineStart_ = at_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++at_;
            } else if (c == '#') {
                while (at_ < s_.size() && s_[at_] != '\n') ++at_;
            } else {
                break;
            }
        }
    }

    // Refuses control characters, tabs included, but lets bytes from 0x80 up pass, unlike words
    // and numbers, which must be printable ASCII.
    void checkText(const Token& token) const {
        for (size_t i = 0; i < token.text.size(); ++i) {
            const unsigned char u = static_cast<unsigned char>(token.text[i]);
            if (u < 0x20 || u == 0x7F)
                throw InputError(file_, {token.pos.line, token.pos.column + 1 + static_cast<int>(i)},
                                 "control character (byte " + std::to_string(u) + ") in a text");
        }
    }

    std::string_view s_;
    const std::string& file_;
    size_t at_ = 0;
    size_t lineStart_ = 0;
    int line_ = 1;
};

bool isFourCharCode(const std::string& word) { return word.size() == 4; }

// Packs the first character into the highest byte: num_ becomes 0x6E756D5F. It reads four
// characters unchecked, so test isFourCharCode first. The cast to uint8_t keeps a negative char
// from spreading its sign into the higher bytes.
FourCC codeOf(const std::string& word) {
    return (static_cast<FourCC>(static_cast<uint8_t>(word[0])) << 24) |
           (static_cast<FourCC>(static_cast<uint8_t>(word[1])) << 16) |
           (static_cast<FourCC>(static_cast<uint8_t>(word[2])) << 8) | static_cast<FourCC>(static_cast<uint8_t>(word[3]));
}

std::string plural(size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// Works with one token of lookahead: token_ is the next one not yet consumed. Good for a single
// parse(), which moves the result out.
class Parser {
public:
    Parser(std::string_view content, const std::string& file, const std::string& dir, const SoundLoader& loader)
        : lexer_(content, file), loader_(loader) {
        scenery_.file = file;
        scenery_.dir = dir;
    }

    Scenery parse() {
        advance();
        while (token_.kind != TokenKind::End) {
            if (token_.kind == TokenKind::Word && token_.text == "object") {
                parseObject();
            } else if (token_.kind == TokenKind::Word) {
                fail(token_.pos, "unknown word '" + token_.text + "'; expected 'object'");
            } else {
                fail(token_.pos, "a value outside any object");
            }
        }
        if (scenery_.objects.empty()) fail(token_.pos, "no object: a scenery needs at least one 'object ... end'");
        return std::move(scenery_);
    }

private:
    [[noreturn]] void fail(SourcePos pos, const std::string& message) const {
        throw InputError(scenery_.file, pos, message);
    }
    void warn(SourcePos pos, const std::string& message) { scenery_.warnings.push_back({scenery_.file, pos, message}); }
    void advance() { token_ = lexer_.next(); }

    // Takes a Number token too, so a code may begin with a digit. At the end of the input there is
    // no token to blame, so the error points at the object.
    std::string expectCode(const char* what, SourcePos objectPos) {
        if (token_.kind == TokenKind::End) fail(objectPos, std::string("'object' needs a ") + what + " of four characters");
        if (token_.kind == TokenKind::Text) fail(token_.pos, std::string("the ") + what + " is a code of four characters, not a text in quotes");
        if (!isFourCharCode(token_.text))
            fail(token_.pos, std::string("the ") + what + " '" + token_.text + "' is not four characters long");
        std::string code = token_.text;
        advance();
        return code;
    }

    // Expects token_ on 'object' and leaves it just past 'end'. Tags with unknown codes are kept
    // with their values and not checked further.
    void parseObject() {
        SceneryObject object;
        object.pos = token_.pos;
        advance();
        object.className = expectCode("class", object.pos);
        object.typeName = expectCode("type", object.pos);
        object.objectClass = codeOf(object.className);
        object.objectType = codeOf(object.typeName);
        const int objectIndex = static_cast<int>(scenery_.objects.size());
        // Pushed before its tags are read, so that addEntry can reach it; from here on changes
        // must go through objectIndex, as the local is only the source of the copy.
        scenery_.objects.push_back(object);

        // The count that the latest num_ gave, or -1 before any: arry must match it.
        int64_t count = -1;
        SourcePos countPos;
        bool arrySinceCount = false;
        while (true) {
            if (token_.kind == TokenKind::End) fail(object.pos, "object has no 'end'");
            if (token_.kind != TokenKind::Word) fail(token_.pos, "a value that follows no tag");
            if (token_.text == "end") {
                advance();
                break;
            }
            // Must come before the length test, which would also refuse this word but with a less
            // helpful message.
            if (token_.text == "object") fail(token_.pos, "'object' inside an object; close the one above with 'end' first");
            if (!isFourCharCode(token_.text))
                fail(token_.pos, "unknown word '" + token_.text + "'; expected a tag of four characters or 'end'");

            SceneryTag tag;
            tag.name = token_.text;
            tag.code = codeOf(tag.name);
            tag.pos = token_.pos;
            advance();
            // Values run on to the next word, whatever the line breaks, so a long list may span
            // several lines.
            while (token_.kind == TokenKind::Text || token_.kind == TokenKind::Number) {
                tag.values.push_back(readValue());
                advance();
            }
            if (tag.code == kTagFile) {
                const SceneryValue& v = single(tag, true, "one text in double quotes");
                if (v.text.size() > kFileTextLimit)
                    warn(v.pos, "the file text has " + std::to_string(v.text.size()) + " characters; the plug-in keeps only the first " +
                                    std::to_string(kFileTextLimit));
            } else if (tag.code == kTagRange) {
                const SceneryValue& v = single(tag, false, "one number, the range in nautical miles");
                // An infinite number32 marks a number that did not fit a float; a nonzero number
                // whose float is zero was too small for one. A plain 0 passes.
                if (!std::isfinite(v.number32) || (v.number != 0 && v.number32 == 0))
                    fail(v.pos, "'" + v.text + "' is out of range for a 32-bit float");
                scenery_.objects[static_cast<size_t>(objectIndex)].hasRange = true;
                scenery_.objects[static_cast<size_t>(objectIndex)].rangeNm = v.number32;
            } else if (tag.code == kTagEntryCount) {
                const SceneryValue& v = single(tag, false, "one whole number, the count of entries");
                if (!v.isInt32) fail(v.pos, "bad count '" + v.text + "': num_ needs a whole number in the signed 32-bit range");
                // A new num_ replaces the count, so an earlier positive one that no arry has used
                // is reported now. A count of zero needs no arry.
                if (count > 0 && !arrySinceCount)
                    warn(countPos, "num_ " + std::to_string(count) + " has no arry after it; its entries stay empty");
                count = v.int32;
                countPos = tag.pos;
                arrySinceCount = false;
            } else if (tag.code == kTagEntries) {
                const int64_t wanted = count < 0 ? 0 : count;
                if (count < 0) fail(tag.pos, "arry comes before any num_; the plug-in would read none of its texts");
                // The count must match exactly: after num_ 2, an arry with three texts fails
                // before any entry is added. After num_ 0, an arry without texts is accepted.
                if (static_cast<int64_t>(tag.values.size()) != wanted)
                    fail(tag.pos, "arry has " + plural(tag.values.size(), "text", "texts") + " but num_ says " + std::to_string(count));
                for (size_t i = 0; i < tag.values.size(); ++i) {
                    if (!tag.values[i].isText) fail(tag.values[i].pos, "arry takes texts in double quotes only");
                    addEntry(tag.values[i], objectIndex, static_cast<int>(i));
                }
                arrySinceCount = true;
            }
            // Moved only at the end, because the branches above hold references into tag.values.
            scenery_.objects[static_cast<size_t>(objectIndex)].tags.push_back(std::move(tag));
        }
        // Repeats the test made at each num_, since the last one in an object has no successor to
        // trigger it.
        if (count > 0 && !arrySinceCount)
            warn(countPos, "num_ " + std::to_string(count) + " has no arry after it; its entries stay empty");
    }

    // Does not advance; the caller does. The text keeps the spelling of the source for messages,
    // and a Text leaves the numeric fields at their defaults.
    SceneryValue readValue() {
        SceneryValue v;
        v.pos = token_.pos;
        v.text = token_.text;
        if (token_.kind == TokenKind::Text) {
            v.isText = true;
            return v;
        }
        const auto number = parseDecimal(token_.text);
        if (!number) fail(token_.pos, "bad number '" + token_.text + "'");
        v.number = *number;
        const auto f = parseFloat32(token_.text);
        // Not an error yet, because only the tag knows which form it needs: 3000000000 is a good
        // number but leaves isInt32 false, and num_ then refuses it.
        v.number32 = f ? *f : std::numeric_limits<float>::infinity();
        if (const auto i = parseInt32(token_.text)) {
            v.isInt32 = true;
            v.int32 = *i;
        }
        return v;
    }

    // Call it once the tag's values are consumed, so that token_ is what follows them. The result
    // points into tag.values and lasts only as long as that vector is left alone.
    const SceneryValue& single(const SceneryTag& tag, bool text, const std::string& what) const {
        if (tag.values.empty()) {
            // A word on the same line is most likely the value, misspelt.
            if (token_.kind == TokenKind::Word && token_.pos.line == tag.pos.line && token_.text != "end")
                fail(token_.pos, tag.name + " needs " + what + ", not '" + token_.text + "'");
            fail(tag.pos, tag.name + " needs " + what);
        }
        if (tag.values.size() > 1) fail(tag.values[1].pos, tag.name + " takes " + what + "; this is a second value");
        const SceneryValue& v = tag.values.front();
        if (v.isText != text) fail(v.pos, tag.name + " needs " + what);
        return v;
    }

    // Offsets in the text become columns in the file. With the opening quote at column 10 and '='
    // at offset 3, the text starts at column 11 and the sound name at column 15.
    void addEntry(const SceneryValue& value, int objectIndex, int indexInObject) {
        const SourcePos textPos{value.pos.line, value.pos.column + 1};
        const auto at = [&](size_t offset) { return SourcePos{textPos.line, textPos.column + static_cast<int>(offset)}; };
        const PlaceParse place = parsePlace(value.text);
        if (!place.ok) fail(at(place.errorOffset), place.error);

        SceneryEntry entry;
        entry.text = value.text;
        entry.pos = textPos;
        entry.place = place.place;
        entry.soundName = value.text.substr(place.equals + 1);
        entry.object = objectIndex;
        entry.indexInObject = indexInObject;
        const SourcePos namePos = at(place.equals + 1);
        if (entry.soundName.empty()) fail(namePos, "no sound file after '='");
        // Only a warning: the entry keeps its whole text, and the sound is loaded by its full
        // name.
        if (value.text.size() > kEntryTextLimit)
            warn(textPos, "the entry has " + std::to_string(value.text.size()) + " characters; the plug-in reads only the first " +
                              std::to_string(kEntryTextLimit) + ", which cut the sound file name");
        entry.sound = sound(entry.soundName, namePos);
        scenery_.objects[static_cast<size_t>(objectIndex)].entries.push_back(static_cast<int>(scenery_.entries.size()));
        scenery_.entries.push_back(std::move(entry));
    }

    // Returns the index of the sound, loading it on first use, so entries with the same name share
    // one copy. Names are compared as written; two spellings of one path load twice.
    int sound(const std::string& name, SourcePos pos) {
        for (size_t i = 0; i < scenery_.sounds.size(); ++i)
            if (scenery_.sounds[i].name == name) return static_cast<int>(i);
        ScenerySound s;
        s.name = name;
        s.path = resolvePath(scenery_.dir, name);
        // A WavError becomes an InputError at the name's position; other exceptions pass through.
        // Nothing is pushed until the load succeeds.
        try {
            s.wav = loader_(s.path);
        } catch (const WavError& e) {
            fail(pos, "sound file '" + name + "' (" + s.path + "): " + e.what());
        }
        scenery_.sounds.push_back(std::move(s));
        return static_cast<int>(scenery_.sounds.size() - 1);
    }

    Lexer lexer_;
    const SoundLoader& loader_;
    Token token_;
    Scenery scenery_;
};

}  // namespace

Scenery parseScenery(std::string_view content, const std::string& file, const std::string& dir, const SoundLoader& loader) {
    return Parser(content, file, dir, loader).parse();
}

Scenery readScenery(const std::string& path) {
    // Closes the file on every way out, including the throws below. Binary mode keeps the bytes as
    // they are on disk, so reported columns match the file.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw InputError(path, {}, "cannot be opened");
    std::string content;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        content.append(buffer, got);
        // Tested after each block, so at most one buffer beyond the limit is held in memory; a
        // file of exactly 64 MiB passes.
        if (content.size() > (64u << 20)) throw InputError(path, {}, "larger than 64 MiB; not a scenery file");
    }
    // fread returns 0 both at the end and on failure; without this test a failed read would be
    // parsed as a shorter file.
    if (std::ferror(file.get())) throw InputError(path, {}, "cannot be read");
    return parseScenery(content, path, directoryOf(path), [](const std::string& p) { return readWavFile(p); });
}

// Keeps the trailing separator so resolvePath can simply append: a/b/z.txt gives a/b/. A bare file
// name gives an empty string, which leaves sound names relative to the working directory.
std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A leading slash or backslash, or a colon in second place as in C:, makes the name stand alone.
// Otherwise dir must be empty or end in a separator, as directoryOf returns it.
std::string resolvePath(const std::string& dir, const std::string& name) {
    const bool absolute = (!name.empty() && (name[0] == '/' || name[0] == '\\')) || (name.size() > 1 && name[1] == ':');
    return absolute ? name : dir + name;
}

}  // namespace zp
