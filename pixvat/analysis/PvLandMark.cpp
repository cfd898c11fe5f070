// The landmark file reader and the point-wise arithmetic of landmark sets.
#include "pixvat/analysis/PvLandMark.h"

#include "pixvat/image/PvDiagnostics.h"
#include "platform/settings/InputFile.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <locale>
#include <sstream>

namespace pixvat {

namespace {

// One whitespace-separated number of the file, read as the C++ stream reads it in the classic
// locale; false when the word is missing or is not (entirely) such a number.
class Words {
public:
    explicit Words(std::istream& in) : m_in(in) {}
    bool Integer(long long& value) {
        std::string word;
        if (!(m_in >> word))
            return false;
        std::size_t used = 0;
        try {
            value = std::stoll(word, &used, 10);
        } catch (...) {
            return false;
        }
        return used == word.size();
    }
    bool Real(float& value) {
        std::string word;
        if (!(m_in >> word))
            return false;
        std::size_t used = 0;
        double d = 0;
        try {
            d = std::stod(word, &used);
        } catch (...) {
            return false;
        }
        value = static_cast<float>(d);
        return used == word.size() && std::isfinite(value);
    }

private:
    std::istream& m_in;
};

} // namespace

bool PvLandMark::Read(const std::string& fileName) {
    declaredCount = groupCount = 0;
    groups.clear();
    flags.clear();
    // Only a regular file is read, up to the size it has when opened and a documented cap far
    // above any set of landmarks.
    std::string bytes;
    std::string error;
    if (!platform::readInputFile(fileName, bytes, &error, kMaxFileSize)) {
        if (platform::isTooLarge(error))
            std::cout << "File " << fileName << " is too large for a landmark file!" << std::endl;
        else
            std::cout << "Can not open file " << fileName << " for reading!" << std::endl;
        return false;
    }
    std::istringstream file(bytes);
    file.imbue(std::locale::classic());
    Words words(file);
    const auto fail = [this] {
        std::cout << "File read error!" << std::endl;
        groups.clear();
        flags.clear();
        return false;
    };
    long long n = 0, g = 0;
    if (!words.Integer(n) || !words.Integer(g) || n < 0 || g < 0 || n > 0xFFFFFFFFLL ||
        g > 0xFFFFFFFFLL)
        return fail();
    declaredCount = static_cast<std::uint32_t>(n);
    groupCount = static_cast<std::uint32_t>(g);
    if (declaredCount < 2 || groupCount < 1)
        return false;
    // Lists grow as points arrive: the counts in the file are never trusted for sizing.
    std::uint64_t listed = 0;
    for (std::uint32_t group = 0; group < groupCount; ++group) {
        long long count = 0, flag = 0;
        if (!words.Integer(count) || !words.Integer(flag) || count < 0)
            return fail();
        groups.emplace_back();
        flags.push_back(flag > 0);
        for (long long j = 0; j < count; ++j) {
            PvLandMarkPoint p;
            if (!words.Real(p.x) || !words.Real(p.y))
                return fail();
            groups.back().push_back(p);
        }
        listed += static_cast<std::uint64_t>(count);
    }
    if (declaredCount > listed)
        return fail();
    return true;
}

bool PvLandMark::SameLayout(const PvLandMark& a, const PvLandMark& b) {
    if (a.declaredCount != b.declaredCount || a.groups.size() != b.groups.size())
        return false;
    for (std::size_t i = 0; i < a.groups.size(); ++i)
        if (a.groups[i].size() != b.groups[i].size())
            return false;
    return true;
}

PvLandMark& PvLandMark::operator+=(const PvLandMark& other) {
    if (!SameLayout(*this, other)) {
        PvError("PvLandMark::+=", "Not compatible!");
        return *this;
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
        for (std::size_t j = 0; j < groups[i].size(); ++j) {
            PvLandMarkPoint& p = groups[i][j];
            const PvLandMarkPoint& q = other.groups[i][j];
            p.x += q.x;
            p.y += q.y;
            p.z += q.z;
        }
    }
    return *this;
}

PvLandMark& PvLandMark::operator*=(float factor) {
    for (auto& group : groups) {
        for (PvLandMarkPoint& p : group) {
            p.x *= factor;
            p.y *= factor;
            p.z *= factor;
        }
    }
    return *this;
}

PvLandMark PvLandMark::ScaledCopy(float factor) const {
    PvLandMark copy = *this;
    copy *= factor;
    return copy;
}

} // namespace pixvat
