// The receive buffer: appends, front removal, views, blocks and the capacity limit.
#include "DataBuffer.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Skips the write for empty content, because WriteBytes answers a zero count with a nonzero result
// instead of doing nothing.
std::unique_ptr<TDataBuffer> BufferWith(const QByteArray& bytes) {
    auto buffer = std::make_unique<TDataBuffer>();
    if (!bytes.isEmpty())
        buffer->WriteBytes(bytes.constData(), static_cast<int32_t>(bytes.size()));
    return buffer;
}

// Returns the text of an EDataBufferError, or a fixed marker when the action returns normally;
// other exception types pass through to the test.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EDataBufferError& e) {
        return e.what();
    }
    return "<nothing raised>";
}

} // namespace

TEST(DataBuffer, NewBufferIsEmptyAndZeroed) {
    auto buffer = std::make_unique<TDataBuffer>();
    EXPECT_EQ(buffer->BufLength(), 0);
    EXPECT_EQ(buffer->BlockBeginChar(), 0);
    EXPECT_EQ(buffer->BlockEndChar(), 0);
    for (int32_t i = 0; i < TDataBuffer::Capacity; ++i)
        ASSERT_EQ(buffer->Bytes(i), 0) << i;
}

TEST(DataBuffer, WritesAppendInOrder) {
    auto buffer = std::make_unique<TDataBuffer>();
    // A zero count is refused with 111 and appends nothing; successful writes return 0.
    EXPECT_EQ(buffer->WriteBytes("abc", 0), 111);
    EXPECT_EQ(buffer->BufLength(), 0);
    EXPECT_EQ(buffer->WriteBytes("abc", 3), 0);
    EXPECT_EQ(buffer->WriteBytes("defg", 4), 0);
    EXPECT_EQ(buffer->BufLength(), 7);
    EXPECT_EQ(buffer->AsBytes(), QByteArray("abcdefg"));
    // GetByte reads the first byte without removing it, unlike PopByte.
    EXPECT_EQ(buffer->GetByte(), 'a');
    EXPECT_EQ(buffer->BufLength(), 7);
}

TEST(DataBuffer, WritePastCapacityIsRefusedWhole) {
    auto buffer = std::make_unique<TDataBuffer>();
    const QByteArray big(TDataBuffer::Capacity - 2, 'x');
    ASSERT_EQ(buffer->WriteBytes(big.constData(), static_cast<int32_t>(big.size())), 0);
    EXPECT_EQ(MessageOf([&] { buffer->WriteBytes("abc", 3); }).rfind("DataBuffer.WriteBytes: ", 0), 0u);
    // With Capacity - 2 = 524286 bytes stored, the message reports that length, so Capacity is
    // 524288 and three more bytes would exceed it.
    EXPECT_NE(MessageOf([&] { buffer->WriteBytes("abc", 3); }).find("(L: 524286; Count: 3)"), std::string::npos);
    // The refused write left nothing behind: the length is unchanged and the first free byte is
    // still zero.
    EXPECT_EQ(buffer->BufLength(), TDataBuffer::Capacity - 2);
    EXPECT_EQ(buffer->Bytes(TDataBuffer::Capacity - 2), 0);
    EXPECT_EQ(buffer->WriteBytes("ab", 2), 0); // exactly full is fine
    EXPECT_EQ(buffer->BufLength(), TDataBuffer::Capacity);
}

TEST(DataBuffer, EmptyBufferOperationsRaise) {
    auto buffer = std::make_unique<TDataBuffer>();
    EXPECT_EQ(MessageOf([&] { buffer->GetByte(); }), "DataBuffer.GetByte: Буфер пустой!");
    EXPECT_EQ(MessageOf([&] { buffer->PopByte(); }), "DataBuffer.PopByte: Буфер пустой!");
    EXPECT_EQ(MessageOf([&] { buffer->TrimBytes(1, 0); }), "DataBuffer.TrimBytes: Буфер пустой!");
}

TEST(DataBuffer, FrontAndMiddleRemoval) {
    struct Case {
        const char* name;
        QByteArray content;
        std::function<void(TDataBuffer&)> op;
        QByteArray expected;
    };
    // TrimBytes takes counts from the front and the back, so (2, 3) on ten bytes leaves 23456.
    // DeleteByte returns 0, and InsertByte at an index equal to the length appends.
    const QList<Case> cases = {
        {"trim 6 of 10", "0123456789", [](TDataBuffer& b) { b.TrimBytes(6, 0); }, "6789"},
        {"trim 6 of 6", "012345", [](TDataBuffer& b) { b.TrimBytes(6, 0); }, ""},
        {"trim both ends", "0123456789", [](TDataBuffer& b) { b.TrimBytes(2, 3); }, "23456"},
        {"pop", "abc", [](TDataBuffer& b) { EXPECT_EQ(b.PopByte(), 'a'); }, "bc"},
        {"delete middle", "abcd", [](TDataBuffer& b) { EXPECT_EQ(b.DeleteByte(1), 0); }, "acd"},
        {"insert middle", "acd", [](TDataBuffer& b) { b.InsertByte(1, 'b'); }, "abcd"},
        {"insert at end", "ab", [](TDataBuffer& b) { b.InsertByte(2, 'c'); }, "abc"},
    };
    for (const Case& c : cases) {
        auto buffer = BufferWith(c.content);
        c.op(*buffer);
        EXPECT_EQ(buffer->AsBytes(), c.expected) << c.name;
        EXPECT_EQ(buffer->BufLength(), c.expected.size()) << c.name;
    }
}

TEST(DataBuffer, CopiesLeaveTheContent) {
    auto buffer = BufferWith("abcdef");
    char out[4] = {};
    // ReadBytes and ReadBytesFromPos copy without consuming. The position comes before the count,
    // so (2, 4) copies cdef, and the buffer overload appends to the target.
    buffer->ReadBytes(out, 3);
    EXPECT_EQ(QByteArray(out, 3), "abc");
    buffer->ReadBytesFromPos(out, 2, 4);
    EXPECT_EQ(QByteArray(out, 4), "cdef");
    auto target = BufferWith("x");
    buffer->ReadBytesFromPos(*target, 1, 2);
    EXPECT_EQ(target->AsBytes(), "xbc");
    EXPECT_EQ(buffer->AsBytes(), "abcdef");
}

TEST(DataBuffer, TextViews) {
    auto buffer = BufferWith(QByteArray("A\0B\xC0", 4));
    // A zero byte is shown as #0. With true, 0xC0 is decoded as Windows-1251 Cyrillic А; with
    // false it maps to the Latin-1 character.
    EXPECT_EQ(buffer->AsString(true), QString::fromUtf8("A#0BА"));
    EXPECT_EQ(buffer->AsString(false), QString::fromUtf8("A#0B\u00C0"));

    auto hex = BufferWith("\x05\x05\x11");
    EXPECT_EQ(hex->AsHexString(QStringLiteral(" ")), QStringLiteral("05 05 11"));
    // A space separator goes only between bytes, but a comma is written after every byte,
    // including the last.
    EXPECT_EQ(hex->AsHexString(QStringLiteral(",")), QStringLiteral("05,05,11,"));
    EXPECT_EQ(hex->AsHexString(QString()), QStringLiteral("050511"));
    auto high = BufferWith("\xAB\xFF");
    EXPECT_EQ(high->AsHexString(QString()), QStringLiteral("ABFF"));
}

TEST(DataBuffer, DataBlocks) {
    struct Case {
        QByteArray content;
        int32_t length;
        int32_t extractResult;
        QByteArray block;
        int32_t count;
    };
    // Extraction returns 0 with the bytes between an end and the last begin before it, 2 when a
    // begin has no end, and 3 when there is no begin. In every case the buffer keeps its content.
    const QList<Case> cases = {
        {"\x01\x02\x41\x42\x03\x02", 2, 0, "AB", 0},
        {"\x01\x02\x41", 0, 2, "", 0},
        {"\x01\x41", 0, 3, "", 0},
        {"\x02\x02\x03", 0, 0, "", 0},                  // an empty block right after the last begin
        {"\x02\x41\x03\x02\x42\x43\x03", 1, 0, "A", 2}, // the first complete block
        {"\x02\x02\x41\x03", 1, 0, "A", 0},             // two begins and one end count as no blocks
    };
    for (const Case& c : cases) {
        auto buffer = BufferWith(c.content);
        buffer->SetBlockBeginChar(0x02);
        buffer->SetBlockEndChar(0x03);
        EXPECT_EQ(buffer->GetDataBlockLength(), c.length) << c.content.toHex().constData();
        // FullDataBlockExists follows a nonzero length, so the empty block in the fourth case is
        // extracted yet does not count as existing.
        EXPECT_EQ(buffer->FullDataBlockExists(), c.length > 0);
        char out[16] = {};
        int32_t outLen = -1;
        EXPECT_EQ(buffer->ExtractDataBlock(out, outLen), c.extractResult) << c.content.toHex().constData();
        EXPECT_EQ(QByteArray(out, outLen), c.block);
        EXPECT_EQ(buffer->DataBlocksCount(), c.count) << c.content.toHex().constData();
        EXPECT_EQ(buffer->AsBytes(), c.content);
    }
}

TEST(DataBuffer, ClearZeroesEverythingThatWasUsed) {
    auto buffer = BufferWith("abcdef");
    // SetBytes writes past the current length and SetBufLength shortens it to 3. Clear must still
    // zero the byte at 400000 and the cut-off tail, which the full-capacity scan checks.
    buffer->SetBytes(400000, 7);
    buffer->SetBufLength(3);
    EXPECT_EQ(buffer->AsBytes(), "abc");
    buffer->Clear();
    EXPECT_EQ(buffer->BufLength(), 0);
    for (int32_t i = 0; i < TDataBuffer::Capacity; ++i)
        ASSERT_EQ(buffer->Bytes(i), 0) << i;
}
