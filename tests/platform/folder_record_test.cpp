// The text of the record of a creation's folders: what its lines say, read whole or as a stream
// in pieces of any size, keeping only what is asked of it, and said again the same when written
// anew; lines torn, of other forms or ends, say nothing.
#include "platform/folder/FolderRecord.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const std::string kA = "0123456789abcdef0123456789abcdef";
const std::string kB = "fedcba9876543210fedcba9876543210";
const std::string kC = "00000000000000000000000000000000";
const std::string kD = "0000000000000000000000000000000d";

// What a record says, in one text: its live entries in order, each with what it held, then the
// names told.
std::string said(const platform::FolderRecord& record) {
    std::string text;
    for (const auto& entry : record.live()) {
        // In steps: GCC 12 takes "+" + a string for an overlapping copy.
        text += '+';
        text += entry.token.substr(0, 2);
        text += ' ';
        text += entry.name;
        text += '\n';
        if (const auto* held = record.contentsOf(entry.token))
            for (const auto& file : *held) {
                text += " =";
                text += std::to_string(file.size);
                if (file.sum) {
                    text += ':';
                    text += std::to_string(*file.sum);
                }
                text += ' ';
                text += file.name;
                text += '\n';
            }
    }
    for (const auto& name : record.told()) {
        text += '!';
        text += name;
        text += '\n';
    }
    return text;
}

// The record read from `text` in pieces of `piece` bytes, keeping what `keep` and `keepHeld`
// keep.
platform::FolderRecord readInPieces(const std::string& text, std::size_t piece,
                                    const platform::RecordKeep& keep,
                                    const platform::HeldKeep& keepHeld = {}) {
    platform::RecordReader reader(platform::byName(keep), keep, keepHeld);
    for (bool again = true; again; again = reader.endPass())
        for (std::size_t at = 0; at < text.size(); at += piece)
            reader.read(std::string_view(text).substr(at, piece));
    return reader.finish();
}

} // namespace

// Each form of line, in the order they are written and in any other: a folder noted and gone,
// what a folder held (after its line or before it), names told; lines that are torn, too long,
// of another form, with a size that is no number of 64 bits or with a carriage return before
// their end, say nothing. Of what a folder held, a line without the sum of the entry's bytes (as
// written before sums were noted) says nothing, and of the lines of one name the first says
// what it held, wherever the folder's own line stands. Read in pieces of any size the record
// says the same, and written anew it says it again. A record as written before folders'
// contents were noted reads as it did.
TEST(FolderRecordText, EachFormOfLineSaysWhatItSaysInAnyOrderAndAnyPieces) {
    const std::string longName(300, 'x');
    const struct {
        const char* name;
        std::string text;
        std::string says;
        std::size_t lines;
    } cases[] = {
        {"as written before contents were noted",
         "+ " + kA + " .temp.Ab12Cd\n+ " + kB + " .temp.Xy34Zw\n- " + kA + "\n! .temp.backup\n",
         "+fe .temp.Xy34Zw\n!.temp.backup\n", 4},
        {"contents after and before their folder's line",
         "= " + kA + " 12:0000000000000001 tp00.png\n+ " + kA + " .temp.Ab12Cd\n= " + kA +
             " 7:0000000000000002 a b.png\n= " + kA + " 7:0000000000000002 a b.png\n",
         "+01 .temp.Ab12Cd\n =7:2 a b.png\n =12:1 tp00.png\n", 4},
        {"contents without sums, and one name noted again",
         "= " + kA + " 12:0000000000000001 tp00.png\n+ " + kA + " .temp.Ab12Cd\n= " + kA +
             " 12:0000000000000009 tp00.png\n= " + kA + " 3 a.png\n= " + kA +
             " 4:0000000000000003 a.png\n= " + kA + " 5:0000000000000004 a.png\n= " + kA +
             " 6 b.png\n",
         "+01 .temp.Ab12Cd\n =4:3 a.png\n =12:1 tp00.png\n", 7},
        {"gone before its line",
         "- " + kA + "\n+ " + kA + " .temp.Ab12Cd\n= " + kA + " 1:0000000000000001 x\n", "", 3},
        {"one folder noted twice, and under two names",
         "+ " + kA + " .temp.Ab12Cd\n+ " + kA + " .temp.Ab12Cd\n+ " + kA + " .temp.Other1\n",
         "+01 .temp.Ab12Cd\n+01 .temp.Other1\n", 3},
        {"torn", "+ " + kA + " .temp.Ab12Cd\n+ " + kB + " .temp.Xy", "+01 .temp.Ab12Cd\n", 1},
        {"too long, and the line after it", "+ " + kA + " " + longName + "\n! .temp.Told01\n",
         "!.temp.Told01\n", 2},
        {"sizes that are no number",
         "+ " + kA + " .temp.Ab12Cd\n= " + kA + " 18446744073709551616:0000000000000001 big\n= " +
             kA + " -1:0000000000000001 minus\n= " + kA + " 1x:0000000000000001 two\n= " + kA +
             " 5:0000000000000001\n= " + kA + " 18446744073709551615:0000000000000001 most\n",
         "+01 .temp.Ab12Cd\n =18446744073709551615:1 most\n", 6},
        {"other forms",
         "+ " + kA + "\n+ " + kA.substr(1) + "A .temp.Ab12Cd\n* " + kA + " .temp.x\n-" + kA +
             "\n! a/b\n!\n+ " + kA + " ..\n",
         "", 7},
        {"sizes with the check sum of the bytes",
         "+ " + kA + " .temp.Ab12Cd\n= " + kA + " 12:995dc9bbdf1939fa tp00.png\n= " + kA +
             " 0:0000000000000000 empty\n= " + kA + " 3:995DC9BBDF1939FA upper\n= " + kA +
             " 3:995dc9bbdf1939f short\n= " + kA + " 3:995dc9bbdf1939fa0 long\n= " + kA +
             " 3: none\n= " + kA + " :995dc9bbdf1939fa nosize\n= " + kA +
             " 3:995dc9bbdf1939fa:1 twice\n",
         "+01 .temp.Ab12Cd\n =0:0 empty\n =12:11051210869376104954 tp00.png\n", 9},
        {"carriage returns before the line ends",
         "+ " + kA + " .temp.Ab12Cd\r\n- " + kA + "\r\n= " + kA +
             " 4:0000000000000001 tp00.png\r\n! .temp.T\r\n",
         "+01 .temp.Ab12Cd\r\n =4:1 tp00.png\r\n!.temp.T\r\n", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = platform::parseRecord(c.text);
        EXPECT_EQ(said(record), c.says);
        EXPECT_EQ(record.lines, c.lines);
        for (const std::size_t piece : {1, 2, 7, 64})
            EXPECT_EQ(said(readInPieces(c.text, piece, {})), c.says) << piece;
        const auto again = platform::parseRecord(platform::recordText(record));
        EXPECT_EQ(said(again), c.says);
        EXPECT_EQ(again.lines, again.lineCount());
    }
    // With the lines a carriage return ends, what is noted is the name with it: no folder of
    // the name without it is taken for noted.
    const auto crlf = platform::parseRecord("+ " + kA + " .temp.Ab12Cd\r\n");
    EXPECT_FALSE(crlf.owns(kA, ".temp.Ab12Cd"));
    EXPECT_FALSE(crlf.notes(".temp.Ab12Cd"));
}

// The check sum of an entry's bytes is CRC-64 as xz computes it, carried on piece by piece.
TEST(FolderRecordText, TheCheckSumOfBytesIsThatOfXz) {
    const std::string text = "123456789";
    EXPECT_EQ(platform::sumOfBytes(0, text.data(), text.size()), 0x995dc9bbdf1939faULL);
    EXPECT_EQ(platform::sumOfBytes(platform::sumOfBytes(0, text.data(), 4), text.data() + 4, 5),
              0x995dc9bbdf1939faULL);
    EXPECT_EQ(platform::sumOfBytes(0, nullptr, 0), 0u);
}

// A read keeps of the folders noted and the names told only those asked for, whatever comes
// between (their contents, a line that says they are gone before the line that notes them), and
// says of them what the whole read says.
TEST(FolderRecordText, AReadKeepsOnlyTheFoldersAskedFor) {
    const std::string text =
        "- " + kC + "\n= " + kB + " 3:0000000000000003 b.png\n+ " + kA + " .temp.Gone01\n+ " + kB +
        " .temp.Kept01\n= " + kA + " 1:0000000000000001 a.png\n! .temp.Gone02\n+ " + kC +
        " .temp.Kept02\n! .temp.Kept03\n- " + kA + "\n+ " + kD + " .temp.Gone03\n";
    const auto kept = [](const std::string& name) { return name.rfind(".temp.Kept", 0) == 0; };
    for (const std::size_t piece : {1, 5, 4096}) {
        SCOPED_TRACE(piece);
        const auto record = readInPieces(text, piece, kept);
        EXPECT_EQ(said(record), "+fe .temp.Kept01\n =3:3 b.png\n!.temp.Kept03\n");
        EXPECT_EQ(record.lines, 10u);
        EXPECT_EQ(said(record), said(platform::parseRecord(platform::recordText(
                                    platform::parseRecord(text), platform::byName(kept), kept))));
    }
}

// Of what a folder held, a read keeps only the entries asked for (those that lie in the folder
// its token is noted under now), so that millions of lines noting entries that are not there
// cost no memory, and a folder's note is judged by every name its token is noted under, also
// one noted after the lines of what it held.
TEST(FolderRecordText, AReadKeepsOfWhatAFolderHeldOnlyTheEntriesAskedFor) {
    // .temp.Ab12Cd holds a.png, .temp.Late01 holds c.png.
    const platform::HeldKeep there = [](const std::string& folder, const std::string& file) {
        return (folder == ".temp.Ab12Cd" && file == "a.png") ||
               (folder == ".temp.Late01" && file == "c.png");
    };
    const struct {
        const char* name;
        std::string text, says;
    } cases[] = {
        {"entries there and not there",
         "+ " + kA + " .temp.Ab12Cd\n= " + kA + " 1:0000000000000001 a.png\n= " + kA +
             " 2:0000000000000002 b.png\n= " + kA + " 3:0000000000000003 c.png\n",
         "+01 .temp.Ab12Cd\n =1:1 a.png\n"},
        {"a second name noted after what it held",
         "+ " + kA + " .temp.Ab12Cd\n= " + kA + " 3:0000000000000003 c.png\n= " + kA +
             " 1:0000000000000001 a.png\n+ " + kA + " .temp.Late01\n",
         "+01 .temp.Ab12Cd\n =1:1 a.png\n =3:3 c.png\n+01 .temp.Late01\n =1:1 a.png\n =3:3 "
         "c.png\n"},
        {"a second name noted after what it held, nothing of it kept before",
         "+ " + kA + " .temp.Ab12Cd\n= " + kA + " 3:0000000000000003 c.png\n+ " + kA +
             " .temp.Late01\n",
         "+01 .temp.Ab12Cd\n =3:3 c.png\n+01 .temp.Late01\n =3:3 c.png\n"},
        {"the entry's first line before its folder's",
         "= " + kA + " 1:0000000000000001 a.png\n+ " + kA + " .temp.Ab12Cd\n= " + kA +
             " 1:0000000000000007 a.png\n",
         "+01 .temp.Ab12Cd\n =1:1 a.png\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t piece : {1, 7, 4096})
            EXPECT_EQ(said(readInPieces(c.text, piece, {}, there)), c.says) << piece;
    }
    // Many lines of entries that are not there: none is kept.
    std::string grown = "+ " + kA + " .temp.Ab12Cd\n";
    for (int i = 0; i < 100000; ++i)
        grown += "= " + kA + " 9:0000000000000009 picture" + std::to_string(i) + ".png\n";
    const auto record =
        readInPieces(grown + "= " + kA + " 1:0000000000000001 a.png\n", 65536, {}, there);
    EXPECT_EQ(said(record), "+01 .temp.Ab12Cd\n =1:1 a.png\n");
    EXPECT_EQ(record.lineCount(), 2u);
}
