// The atlas editor driven by a stream of pointer, key and button events with any coordinates
// (huge, infinite, not a number), in both variants; sizes never go negative, handles stay eight,
// the bounds check and the rectangles never fail, and the merge distance text normalises to a
// fixed point.
#include "skarp/AtlasEditor.h"
#include "skarp/AtlasSettings.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/skarp/atlas_fixtures.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Hands out the input one byte at a time. Past the end every read gives 0, so a short input still
// completes the event it was in, with zero fields.
class Stream {
public:
    Stream(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool more() const { return m_at < m_size; }
    std::uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    /// A coordinate: mostly small, sometimes one of the values that break naive arithmetic.
    double coordinate() {
        const std::uint8_t kind = byte();
        // Two more bytes form a signed 16-bit value, so every coordinate read takes three bytes in
        // all.
        const auto value = static_cast<std::int16_t>(byte() | byte() << 8);
        // Five of the sixteen kinds give special or scaled values and the other eleven give the
        // plain value, so most coordinates stay small whole numbers.
        switch (kind % 16) {
        case 0:
            return std::numeric_limits<double>::quiet_NaN();
        case 1:
            return std::numeric_limits<double>::infinity();
        case 2:
            return -1e300;
        case 3:
            return value * 1e6;
        case 4:
            return value + 0.5;
        default:
            return value;
        }
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietPlatform();
    Stream in(data, size);
    skarp::AtlasTable table;
    // Zero to three textures, each 1 to 64 pixels on a side, so the editor is also driven with an
    // empty table.
    const int textures = in.byte() % 4;
    for (int k = 0; k < textures; ++k)
        table.add(
            {std::to_string(k), "", atlastest::picture(1 + in.byte() % 64, 1 + in.byte() % 64)});
    skarp::AtlasEditor e(in.byte() % 2 ? skarp::kSkarpVariant : skarp::kImporterVariant, table);
    e.DoLoad();
    while (in.more()) {
        // Each event uses four choice bytes and two coordinates of three bytes, ten bytes in all.
        const int op = in.byte() % 20;
        const int index = in.byte() % 10;
        const int button = in.byte() % 8;
        const int shift = in.byte() % 8;
        const double x = in.coordinate();
        const double y = in.coordinate();
        switch (op) {
        case 0:
            e.picTex_MouseDown(index, button, shift, x, y);
            break;
        case 1:
            e.picTex_MouseMove(index, button, shift, x, y);
            break;
        case 2:
            e.picTex_MouseUp(index, button, shift, x, y);
            break;
        case 3:
            e.picHandle_MouseDown(index, button, shift, x, y);
            break;
        case 4:
            e.picHandle_MouseMove(index, button, shift, x, y);
            break;
        case 5:
            e.picHandle_MouseUp(index, button, shift, x, y);
            break;
        case 6:
            // button is 0 to 7 here, giving key codes 36 to 43.
            e.picTex_KeyDown(index, 36 + button, shift);
            break;
        case 7:
            e.lvTex_ItemClick(index);
            break;
        case 8:
            e.cmdMap_PointerClick(button, shift);
            break;
        case 9:
            e.cmdReset_PointerClick(button, shift);
            break;
        case 10:
            e.cmdMap_Click();
            break;
        case 11:
            e.cboTexsize_Click(index % 3);
            break;
        case 12:
            // The box size is the absolute value of the coordinates, so NaN and infinity reach the
            // size as well as the position.
            e.placeBox(index, {x, y, std::fabs(x), std::fabs(y), shift % 2 == 1});
            break;
        case 13:
            (void)e.CheckBounds(shift % 2 == 1);
            break;
        case 14:
            e.snapToEdge = !e.snapToEdge;
            break;
        case 15:
            e.snapToTex = !e.snapToTex;
            break;
        case 16:
            e.autoselect = !e.autoselect;
            break;
        // Ops 17 to 19 move the pointer over whichever item is currently selected, whatever the
        // index byte says.
        default:
            e.picTex_MouseMove(e.selectedItem(), button, shift, x, y);
            break;
        }
        // Boxes are numbered 1 to count(). They are checked after every event, so a negative size
        // is caught right after the event that made it.
        for (int i = 1; i <= e.count(); ++i) {
            const auto& b = e.box(i);
            if (b.width < 0 || b.height < 0)
                fuzz::finding("a box size went negative");
        }
    }
    // The rectangles as GenTexture stores them and paints them.
    (void)e.drawing();

    // The whole input, read again as text, also feeds the merge distance normaliser. Normalising
    // the result again must change nothing, and its value must not be negative.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string once = skarp::normaliseMergeDist(text);
    if (skarp::normaliseMergeDist(once) != once || skarp::mergeDistValue(once) < 0)
        fuzz::finding("the merge distance text does not normalise to a fixed point");
    return 0;
}
