#include "scenery.h"

#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "numbers.h"
#include "place.h"
#include "read_file.h"
#include "spelling.h"

namespace zp {

namespace {

enum class TokenKind { Word, Number, Text, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    SourcePos pos;
    // The comment lines right above the token's line, each on a line of its own, without
    // their '#' and the blanks after it: how an author names what follows.
    std::string commentAbove;
};

// Every fault of a word or a text is reported, and the token is still handed on, so that
// the reading goes on behind it.
class Lexer {
public:
    Lexer(std::string_view content, const std::string& file, Diagnostics& out, size_t& errors)
        : s_(content), file_(file), out_(out), errors_(errors) {
        // An editor may begin a UTF-8 file with a byte-order mark.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") at_ = lineStart_ = 3;
    }

    Token next() {
        skipBlanksAndComments();
        Token token;
        token.pos = {line_, column()};
        if (commentEndLine_ == line_ - 1) token.commentAbove = std::move(comment_);
        comment_.clear();
        commentEndLine_ = 0;
        if (at_ >= s_.size()) return token;
        const char c = s_[at_];
        if (c == '"') {
            const size_t start = ++at_;
            while (at_ < s_.size() && s_[at_] != '"' && s_[at_] != '\n' && s_[at_] != '\r') ++at_;
            token.kind = TokenKind::Text;
            token.text = std::string(s_.substr(start, at_ - start));
            if (at_ < s_.size() && s_[at_] == '"')
                ++at_;
            else
                error(token.pos, "unterminated text: no closing '\"' on this line");
            checkText(token);
            return token;
        }
        const size_t start = at_;
        bool reported = false;
        while (at_ < s_.size() && !isSeparator(s_[at_])) {
            const unsigned char u = static_cast<unsigned char>(s_[at_]);
            if ((u < 0x21 || u > 0x7E) && !reported) {
                error({line_, column()}, "unexpected character (byte " + std::to_string(u) + ")");
                reported = true;
            }
            ++at_;
        }
        token.text = std::string(s_.substr(start, at_ - start));
        token.kind = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' ? TokenKind::Number : TokenKind::Word;
        return token;
    }

private:
    static bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '#'; }
    int column() const { return static_cast<int>(at_ - lineStart_) + 1; }
    // Every fault the lexer finds is in a text or a byte.
    void error(SourcePos pos, std::string message) {
        out_.push_back({file_, pos, Severity::Error, std::move(message), FindingKind::BadText});
        ++errors_;
    }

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
                const size_t start = at_;
                while (at_ < s_.size() && s_[at_] != '\n') ++at_;
                keepComment(start);
            } else {
                break;
            }
        }
    }

    // A comment that starts its line joins the block of those on the lines just above it;
    // one behind a value on its line starts none.
    void keepComment(size_t hash) {
        if (s_.substr(lineStart_, hash - lineStart_).find_first_not_of(" \t") != std::string_view::npos) {
            comment_.clear();
            commentEndLine_ = 0;
            return;
        }
        if (commentEndLine_ != line_ - 1) comment_.clear();
        std::string_view text = s_.substr(hash + 1, at_ - hash - 1);
        while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
        if (!comment_.empty()) comment_ += '\n';
        comment_ += text;
        commentEndLine_ = line_;
    }

    void checkText(const Token& token) {
        for (size_t i = 0; i < token.text.size(); ++i) {
            const unsigned char u = static_cast<unsigned char>(token.text[i]);
            if (u < 0x20 || u == 0x7F) {
                error({token.pos.line, token.pos.column + 1 + static_cast<int>(i)},
                      "control character (byte " + std::to_string(u) + ") in a text");
                return;
            }
        }
    }

    std::string_view s_;
    const std::string& file_;
    Diagnostics& out_;
    size_t& errors_;
    size_t at_ = 0;
    size_t lineStart_ = 0;
    int line_ = 1;
    std::string comment_;     // the block of comment lines read since the last token
    int commentEndLine_ = 0;  // its last line; 0: none
};

// How to turn a sound the preview cannot read into one it can, with sox.
std::string convertWith(const std::string& path, const std::string& soxOptions) {
    if (soxOptions.empty()) return {};
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
    return "; convert it, for example with: sox \"" + path + "\" " + soxOptions + " \"" + stem + "-16bit.wav\", and name that file in the entry";
}

bool isFourCharCode(const std::string& word) { return word.size() == 4; }

FourCC codeOf(const std::string& word) {
    return (static_cast<FourCC>(static_cast<uint8_t>(word[0])) << 24) |
           (static_cast<FourCC>(static_cast<uint8_t>(word[1])) << 16) |
           (static_cast<FourCC>(static_cast<uint8_t>(word[2])) << 8) | static_cast<FourCC>(static_cast<uint8_t>(word[3]));
}

std::string plural(size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// A long name as its first and last characters.
std::string abridged(const std::string& name) {
    return name.size() <= 40 ? name : name.substr(0, 18) + "..." + name.substr(name.size() - 18);
}

std::string didYouMean(const std::string& near) { return near.empty() ? std::string() : "; did you mean '" + near + "'?"; }

// What the tags read so far in one object have left with the plug-in.
struct CountState {
    bool have = false;  // a num_ was read
    int32_t count = 0;
    SourcePos pos;
    bool filled = false;  // an arry followed it
    SourcePos arryPos;
    bool broken = false;  // a num_ with a fault: the arry after it is not judged against it
    SourcePos valuePos;   // of the count as written, for a fix
    size_t valueLength = 0;
};

class Parser {
public:
    Parser(std::string_view content, const std::string& file, const std::string& dir, const SoundLoader& loader)
        : lexer_(content, file, scenery_.diagnostics, errors_), loader_(loader), content_(content) {
        scenery_.file = file;
        scenery_.dir = dir;
        scenery_.lineStarts = lineStarts(content);
        if (content.substr(0, 3) == "\xEF\xBB\xBF") scenery_.bom = 3;
    }

    Scenery parse() {
        advance();
        while (token_.kind != TokenKind::End) {
            if (token_.kind == TokenKind::Word && token_.text == "object") {
                parseObject();
                continue;
            }
            if (token_.kind == TokenKind::Word)
                error(FindingKind::BadStructure, token_.pos, "unknown word '" + token_.text + "'; expected 'object'");
            else
                error(FindingKind::BadStructure, token_.pos, "a value outside any object");
            do advance();
            while (token_.kind != TokenKind::End && !(token_.kind == TokenKind::Word && token_.text == "object"));
        }
        if (scenery_.objects.empty() && errors_ == 0)
            error(FindingKind::BadStructure, token_.pos, "no object: a scenery needs at least one 'object ... end'");
        sortByPosition(scenery_.diagnostics);
        return std::move(scenery_);
    }

private:
    Diagnostic& error(FindingKind kind, SourcePos pos, std::string message) {
        scenery_.diagnostics.push_back({scenery_.file, pos, Severity::Error, std::move(message), kind});
        ++errors_;
        return scenery_.diagnostics.back();
    }
    Diagnostic& warn(FindingKind kind, SourcePos pos, std::string message) {
        scenery_.diagnostics.push_back({scenery_.file, pos, Severity::Warning, std::move(message), kind});
        return scenery_.diagnostics.back();
    }
    void addFix(Diagnostic& d, SourcePos pos, size_t length, std::string replacement, std::string what) const {
        d.fixes.push_back(sceneryFix(scenery_, pos, length, std::move(replacement), std::move(what)));
    }
    // The count of the num_ that an arry is judged against, written as N.
    void fixCount(Diagnostic& d, const CountState& count, size_t n) const {
        addFix(d, count.valuePos, count.valueLength, std::to_string(n), "write 'num_ " + std::to_string(n) + "'");
    }
    // num_ N inserted before a tag: on a line of its own, indented as the tag, when the tag
    // starts its line; else before it on the same line.
    void fixCountBefore(Diagnostic& d, SourcePos tagPos, size_t n) const {
        const std::string count = "num_ " + std::to_string(n);
        const size_t start = scenery_.lineStarts[static_cast<size_t>(tagPos.line) - 1] + (tagPos.line == 1 ? scenery_.bom : 0);
        const std::string_view indent = content_.substr(start, static_cast<size_t>(tagPos.column) - 1);
        const bool own = tagPos.line > 1 && indent.find_first_not_of(" \t") == std::string_view::npos;
        const bool crlf = start >= 2 && content_[start - 2] == '\r';
        addFix(d, tagPos, 0, own ? count + (crlf ? "\r\n" : "\n") + std::string(indent) : count + " ", "put '" + count + "' before it");
    }
    void advance() { token_ = lexer_.next(); }
    bool atValue() const { return token_.kind == TokenKind::Text || token_.kind == TokenKind::Number; }
    void skipValues() {
        while (atValue()) advance();
    }
    bool atWord(const char* word) const { return token_.kind == TokenKind::Word && token_.text == word; }

    // The class or the type; empty after a fault.
    std::string expectCode(const char* what, SourcePos objectPos) {
        if (token_.kind == TokenKind::End || atWord("end") || atWord("object")) {
            error(FindingKind::BadStructure, objectPos, std::string("'object' needs a ") + what + " of four characters");
            return {};
        }
        std::string code = token_.text;
        if (token_.kind == TokenKind::Text) {
            error(FindingKind::BadStructure, token_.pos, std::string("the ") + what + " is a code of four characters, not a text in quotes");
            code.clear();
        } else if (!isFourCharCode(code)) {
            error(FindingKind::BadStructure, token_.pos, std::string("the ") + what + " '" + code + "' is not four characters long");
            code.clear();
        }
        advance();
        return code;
    }

    void parseObject() {
        SceneryObject object;
        object.pos = token_.pos;
        object.comment = token_.commentAbove;
        advance();
        object.className = expectCode("class", object.pos);
        object.typeName = object.className.empty() && token_.kind == TokenKind::End ? std::string() : expectCode("type", object.pos);
        if (!object.className.empty()) object.objectClass = codeOf(object.className);
        if (!object.typeName.empty()) object.objectType = codeOf(object.typeName);
        const size_t objectIndex = scenery_.objects.size();
        scenery_.objects.push_back(object);
        const size_t errorsBefore = errors_;

        CountState count;
        while (true) {
            if (token_.kind == TokenKind::End) {
                error(FindingKind::BadStructure, object.pos, "object has no 'end'");
                break;
            }
            if (atWord("end")) {
                advance();
                break;
            }
            if (atWord("object")) {
                error(FindingKind::BadStructure, token_.pos, "'object' inside an object; close the one above with 'end' first");
                break;
            }
            if (token_.kind != TokenKind::Word) {
                error(FindingKind::BadStructure, token_.pos, "a value that follows no tag");
                skipValues();
                continue;
            }
            if (!isFourCharCode(token_.text)) {
                const std::string near = suggestion(token_.text, {"file", "dist", "num_", "arry", "end"});
                Diagnostic& d = error(FindingKind::BadStructure, token_.pos, "unknown word '" + token_.text + "'; expected a tag of four characters or 'end'" + didYouMean(near));
                if (!near.empty()) addFix(d, token_.pos, token_.text.size(), near, "write '" + near + "'");
                advance();
                skipValues();
                continue;
            }
            readTag(objectIndex, count);
        }
        if (count.count > 0 && !count.filled && !count.broken)
            warn(FindingKind::NumWithoutArry, count.pos, "num_ " + std::to_string(count.count) + " has no arry after it; its entries stay empty");
        scenery_.objects[objectIndex].faulty = errors_ > errorsBefore;
    }

    void readTag(size_t objectIndex, CountState& count) {
        SceneryTag tag;
        tag.name = token_.text;
        tag.code = codeOf(tag.name);
        tag.pos = token_.pos;
        advance();
        bool broken = false;
        while (atValue()) {
            // A range written with a decimal comma is taken as it would be read with a point,
            // so that the object's other checks need not wait for the fix.
            if (auto v = readValue(tag.code == kTagRange))
                tag.values.push_back(std::move(*v));
            else
                broken = true;
            advance();
        }
        SceneryObject& object = scenery_.objects[objectIndex];
        if (!broken) {
            if (tag.code == kTagFile)
                fileTag(tag);
            else if (tag.code == kTagRange)
                object.badRange = !rangeTag(tag, object);
            else if (tag.code == kTagEntryCount)
                countTag(tag, objectIndex, count);
            else if (tag.code == kTagEntries)
                entriesTag(tag, objectIndex, count);
        } else if (tag.code == kTagRange) {
            object.badRange = true;
        } else if (tag.code == kTagEntryCount) {
            brokenCount(tag, objectIndex, count);
        } else if (tag.code == kTagEntries) {
            checkTexts(tag, objectIndex, count);
        }
        scenery_.objects[objectIndex].tags.push_back(std::move(tag));
    }

    void fileTag(const SceneryTag& tag) {
        const SceneryValue* v = single(tag, true, "one text in double quotes");
        if (v && v->text.size() > kFileTextLimit)
            warn(FindingKind::LongFileText, v->pos, "the file text has " + std::to_string(v->text.size()) + " characters; the plug-in keeps only the first " +
                             std::to_string(kFileTextLimit) + ", \"" + v->text.substr(0, kFileTextLimit) + "\"; shorten it");
    }

    // False when the tag has a fault that leaves no range to judge.
    bool rangeTag(const SceneryTag& tag, SceneryObject& object) {
        const SceneryValue* v = single(tag, false, "one number, the range in nautical miles");
        if (!v) return false;
        if (!std::isfinite(v->number32) || (v->number != 0 && v->number32 == 0)) {
            error(FindingKind::BadNumber, v->pos, "'" + v->text + "' is out of range for a 32-bit float");
            return false;
        }
        object.hasRange = true;
        object.rangeNm = v->number32;
        object.rangePos = tag.pos;
        return true;
    }

    void countTag(const SceneryTag& tag, size_t objectIndex, CountState& count) {
        const SceneryValue* v = single(tag, false, "one whole number, the count of entries");
        if (v && !v->isInt32) error(FindingKind::BadNumber, v->pos, "bad count '" + v->text + "': num_ needs a whole number in the signed 32-bit range");
        if (!v || !v->isInt32) {
            brokenCount(tag, objectIndex, count);
            return;
        }
        if (count.have && !count.broken) {
            std::string what = "a second num_: it replaces num_ " + std::to_string(count.count) + " at line " + std::to_string(count.pos.line);
            if (count.count > 0 && count.filled)
                what += ", and the plug-in no longer reads the " + plural(static_cast<size_t>(count.count), "entry", "entries") +
                        " that the arry at line " + std::to_string(count.arryPos.line) + " stored";
            else if (count.count > 0)
                what += ", which no arry filled";
            warn(FindingKind::SecondNum, tag.pos, what + "; keep one num_, before the arry");
        }
        count = CountState{true, v->int32, tag.pos, false, {}, false, v->pos, v->text.size()};
        SceneryObject& object = scenery_.objects[objectIndex];
        object.hasCount = true;
        object.badCount = false;
        object.count = v->int32;
        object.countPos = tag.pos;
        // The plug-in's list starts afresh: empty for a count above 0, not read for one of 0 or less.
        dropEntries(objectIndex);
    }

    // A num_ that could not be read: its error stops the run, and the texts of the arry after
    // it are still checked as entries.
    void brokenCount(const SceneryTag& tag, size_t objectIndex, CountState& count) {
        count = CountState{true, 0, tag.pos, false, {}, true, {}, 0};
        SceneryObject& object = scenery_.objects[objectIndex];
        object.hasCount = false;
        object.badCount = true;
        dropEntries(objectIndex);
    }

    void entriesTag(const SceneryTag& tag, size_t objectIndex, CountState& count) {
        const size_t texts = tag.values.size();
        if (count.broken) {
            checkTexts(tag, objectIndex, count);
            return;
        }
        if (!count.have) {
            Diagnostic& d = warn(FindingKind::ArryBeforeNum, tag.pos, "arry comes before any num_: the plug-in reads none of its " + plural(texts, "text", "texts") +
                              "; put 'num_ " + std::to_string(texts) + "' before it");
            fixCountBefore(d, tag.pos, texts);
            return;
        }
        // The plug-in reads as many texts as the count says: of more it takes the first, with
        // fewer it would ask for a text that the tag does not hold.
        if (count.count <= 0) {
            if (texts > 0)
                fixCount(warn(FindingKind::ArryNotRead, tag.pos, "arry after num_ " + std::to_string(count.count) + " at line " + std::to_string(count.pos.line) +
                                  ": the plug-in reads none of its " + plural(texts, "text", "texts") + "; write 'num_ " +
                                  std::to_string(texts) + "'"), count, texts);
            return;
        }
        const size_t wanted = static_cast<size_t>(count.count);
        if (texts < wanted) {
            // The plug-in would fail at the first text missing; every text there is checked.
            Diagnostic& d = error(FindingKind::CountMismatch, tag.pos, "arry has " + plural(texts, "text", "texts") + " but num_ says " + std::to_string(count.count) +
                               "; write 'num_ " + std::to_string(texts) + "' or add the missing entries");
            fixCount(d, count, texts);
            if (count.filled) dropEntries(objectIndex);
            addEntries(tag, objectIndex, texts);
            count.filled = true;
            count.arryPos = tag.pos;
            return;
        }
        if (texts > wanted)
            fixCount(warn(FindingKind::ArryLongerThanNum, tag.values[wanted].pos, "arry has " + plural(texts, "text", "texts") + " but num_ " + std::to_string(count.count) +
                                             " at line " + std::to_string(count.pos.line) + ": the plug-in reads only the first " +
                                             std::to_string(count.count) + ", none from this one on; write 'num_ " +
                                             std::to_string(texts) + "'"), count, texts);
        if (count.filled) {
            warn(FindingKind::SecondArry, tag.pos, "a second arry for num_ " + std::to_string(count.count) + ": the plug-in stores its texts over those of the arry at line " +
                              std::to_string(count.arryPos.line));
            dropEntries(objectIndex);
        }
        addEntries(tag, objectIndex, wanted);
        count.filled = true;
        count.arryPos = tag.pos;
    }

    // An arry that cannot be judged against its num_, after an error in either: its texts are
    // still checked as entries.
    void checkTexts(const SceneryTag& tag, size_t objectIndex, CountState& count) {
        if (count.filled) dropEntries(objectIndex);
        addEntries(tag, objectIndex, tag.values.size());
        count.filled = true;
    }

    // The first `taken` texts become the object's entries; a value that is no text is an error.
    void addEntries(const SceneryTag& tag, size_t objectIndex, size_t taken) {
        for (size_t i = 0; i < tag.values.size(); ++i) {
            if (!tag.values[i].isText)
                error(FindingKind::BadValue, tag.values[i].pos, "arry takes texts in double quotes only");
            else if (i < taken)
                addEntry(tag.values[i], objectIndex, static_cast<int>(i));
        }
    }

    // The entries that the object's list no longer holds leave the scenery's places; they
    // are the last ones added, since objects are read one after the other.
    void dropEntries(size_t objectIndex) {
        SceneryObject& object = scenery_.objects[objectIndex];
        if (!object.entries.empty()) scenery_.entries.resize(static_cast<size_t>(object.entries.front()));
        object.entries.clear();
    }

    // Empty after a bad number, unless `correct` lets a number with a decimal comma stand as
    // it reads with a point (reported all the same).
    std::optional<SceneryValue> readValue(bool correct) {
        SceneryValue v;
        v.pos = token_.pos;
        v.text = token_.text;
        if (token_.kind == TokenKind::Text) {
            v.isText = true;
            return v;
        }
        std::string written = token_.text;
        auto number = parseDecimal(written);
        if (!number) {
            const size_t comma = written.find(',');
            std::string pointed = written;
            if (comma != std::string::npos && written.find(',', comma + 1) == std::string::npos && written.find('.') == std::string::npos) {
                pointed[comma] = '.';
                number = parseDecimal(pointed);
            }
            if (!number) {
                error(FindingKind::BadNumber, token_.pos, "bad number '" + token_.text + "'");
                return std::nullopt;
            }
            addFix(error(FindingKind::BadNumber, token_.pos, "bad number '" + token_.text + "': the decimal point is '.', so write " + pointed), token_.pos,
                   token_.text.size(), pointed, "write " + pointed);
            if (!correct) return std::nullopt;
            written = pointed;
            v.corrected = true;
        }
        v.number = *number;
        const auto f = parseFloat32(written);
        v.number32 = f ? *f : std::numeric_limits<float>::infinity();
        if (const auto i = parseInt32(written)) {
            v.isInt32 = true;
            v.int32 = *i;
        }
        return v;
    }

    const SceneryValue* single(const SceneryTag& tag, bool text, const std::string& what) {
        if (tag.values.empty()) {
            // A word on the same line is most likely the value, misspelt.
            if (token_.kind == TokenKind::Word && token_.pos.line == tag.pos.line && token_.text != "end") {
                error(FindingKind::BadValue, token_.pos, tag.name + " needs " + what + ", not '" + token_.text + "'");
                advance();  // the misspelt value is no tag
                skipValues();
            } else {
                error(FindingKind::BadValue, tag.pos, tag.name + " needs " + what);
            }
            return nullptr;
        }
        if (tag.values.size() > 1) {
            error(FindingKind::BadValue, tag.values[1].pos, tag.name + " takes " + what + "; this is a second value");
            return nullptr;
        }
        const SceneryValue& v = tag.values.front();
        if (v.isText != text) {
            error(FindingKind::BadValue, v.pos, tag.name + " needs " + what);
            return nullptr;
        }
        return &v;
    }

    void addEntry(const SceneryValue& value, size_t objectIndex, int indexInObject) {
        const SourcePos textPos{value.pos.line, value.pos.column + 1};
        const auto at = [&](size_t offset) { return SourcePos{textPos.line, textPos.column + static_cast<int>(offset)}; };
        // What the plug-in holds: at most the limit it passes to ReadString.
        const bool cut = value.text.size() > kEntryTextLimit;
        const std::string held = value.text.substr(0, kEntryTextLimit);
        const PlaceParse place = parsePlace(held);

        SceneryEntry entry;
        entry.text = value.text;
        entry.pos = textPos;
        entry.object = static_cast<int>(objectIndex);
        entry.indexInObject = indexInObject;
        entry.hasPlace = place.ok;
        entry.place = place.place;
        if (!place.ok) entry.place = GeoPoint{std::nan(""), std::nan(""), 0};
        const size_t equals = value.text.find('=');
        entry.hasEquals = equals != std::string::npos;
        if (entry.hasEquals) entry.soundName = value.text.substr(equals + 1);
        const SourcePos namePos = at(equals + 1);
        const std::string measured = "measures it as not found (NaN), so it is never in range";
        const std::string notFound = "the preview " + measured;
        const std::string fix = place.fix.empty() ? std::string() : "; " + place.fix;
        const std::string noPlace = "; the preview reads no place from it (" + place.error + ") and " + measured + fix;

        if (!entry.hasEquals) {
            warn(FindingKind::NoEquals, textPos, "no '=' between the place and the sound file: the plug-in measures this entry but loads no sound for it, "
                          "and in range while no sound is loaded it leaves the sound 0" +
                              (place.ok ? std::string() : noPlace) + "; write PLACE=FILE");
        } else if (cut && place.equals == std::string::npos) {
            warn(FindingKind::LongEntry, textPos, "the entry has " + std::to_string(value.text.size()) + " characters and the plug-in reads only the first " +
                              std::to_string(kEntryTextLimit) + ", which end before the '=': it measures that text as a place and "
                              "loads no sound from it" + (place.ok ? std::string() : noPlace));
        } else {
            if (!place.ok) {
                Diagnostic& d = warn(FindingKind::UnreadablePlace, at(place.errorOffset), place.error + ": " + notFound + fix);
                if (!place.fixText.empty()) addFix(d, at(place.fixOffset), place.fixLength, place.fixText, "write " + place.fixText);
            }
            if (!cut && entry.soundName.empty()) {
                error(FindingKind::BadValue, namePos, "no sound file after '='");
            } else if (!cut) {
                entry.sound = sound(entry.soundName, namePos, true);
            } else {
                // The plug-in asks for the name as the cut left it.
                const std::string asked = held.substr(equals + 1);
                std::string what = "the entry has " + std::to_string(value.text.size()) + " characters and the plug-in reads only the first " +
                                   std::to_string(kEntryTextLimit) + ", so it asks for the sound file '" + abridged(asked) + "', " +
                                   (asked.empty() ? std::string("an empty name: the cut leaves nothing of '") + abridged(entry.soundName) +
                                                        "' after the '='"
                                                  : "the first " + std::to_string(asked.size()) + " of the " +
                                                        std::to_string(entry.soundName.size()) + " characters of '" +
                                                        abridged(entry.soundName) + "'");
                entry.sound = asked.empty() ? -1 : sound(asked, namePos, false);
                what += entry.sound >= 0 ? ", which loads" : ", which does not load";
                if (entry.sound < 0 && !asked.empty()) what += " (" + failedSounds_[asked] + ")";
                warn(FindingKind::LongEntry, textPos, what + "; shorten the place or the file name");
            }
        }
        scenery_.objects[objectIndex].entries.push_back(static_cast<int>(scenery_.entries.size()));
        scenery_.entries.push_back(std::move(entry));
    }

    // The index of a sound by name, loaded on first use; -1 when it cannot be loaded, which
    // is an error (once per name) when the plug-in asks for it as written.
    int sound(const std::string& name, SourcePos pos, bool required) {
        if (const auto it = soundIndex_.find(name); it != soundIndex_.end()) return it->second;
        if (failedSounds_.count(name)) return -1;
        ScenerySound s;
        s.name = name;
        s.path = resolvePath(scenery_.dir, name);
        WavProblem problem;
        s.wav = loader_(s.path, problem);
        if (!problem.message.empty()) {
            failedSounds_[name] = problem.message;
            if (required) {
                std::string near;
                Diagnostic& d = error(FindingKind::BadSoundFile, pos, "sound file '" + name + "' (" + s.path + "): " + problem.message +
                                               convertWith(s.path, problem.soxOptions) + nearName(name, problem, near));
                if (!near.empty()) addFix(d, pos, name.size(), near, "write '" + near + "'");
            }
            return -1;
        }
        scenery_.sounds.push_back(std::move(s));
        const int index = static_cast<int>(scenery_.sounds.size() - 1);
        soundIndex_[name] = index;
        return index;
    }

    // For a file that cannot be opened: a sound of the scenery whose name is near (left in
    // NEAR), or where the name is looked for.
    std::string nearName(const std::string& name, const WavProblem& problem, std::string& near) const {
        if (std::string_view(problem.message).substr(0, 16) != "cannot be opened") return {};
        std::vector<std::string_view> known;
        for (const ScenerySound& s : scenery_.sounds) known.push_back(s.name);
        near = suggestion(name, known);
        if (!near.empty()) return "; did you mean '" + near + "'?";
        return "; check the name, which is taken relative to the scenery file's folder";
    }

    Scenery scenery_;  // before the lexer, which reports into it
    size_t errors_ = 0;
    Lexer lexer_;
    const SoundLoader& loader_;
    std::string_view content_;
    Token token_;
    std::unordered_map<std::string, int> soundIndex_;
    std::unordered_map<std::string, std::string> failedSounds_;  // name: why it does not load
};

}  // namespace

Scenery parseScenery(std::string_view content, const std::string& file, const std::string& dir, const SoundLoader& loader) {
    return Parser(content, file, dir, loader).parse();
}

Scenery readScenery(const std::string& path) {
    std::string content, error;
    if (!readWholeFile(path, 64u << 20, content, error)) {
        Scenery s;
        s.file = path;
        s.dir = directoryOf(path);
        s.diagnostics.push_back({path, {}, Severity::Error, error, FindingKind::UnreadableFile});
        return s;
    }
    return parseScenery(content, path, directoryOf(path), [](const std::string& p, WavProblem& problem) { return readWavFile(p, problem); });
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string resolvePath(const std::string& dir, const std::string& name) {
    const bool absolute = (!name.empty() && (name[0] == '/' || name[0] == '\\')) || (name.size() > 1 && name[1] == ':');
    return absolute ? name : dir + name;
}

}  // namespace zp
