// The DesignWorkshop filter: Q7 objects of a RAV file as closed four-point polylines of a
// DesignWorkshop text file (".dw"), and their points back.
#pragma once

#include "quorl/ConversionFilter.h"

namespace quorl {

/// Shows "No configuration" (title "Quorl", OK, no icon): the options of a filter that has none.
void ShowNoConfiguration();

/// Exchanges objects 1 .. objectCount - 1 with polylines; object 0 is never written or read.
class DesignWorkshopFilter : public ConversionFilter {
public:
    bool Import(const std::string& filePath, RAVfile* rav) override;
    bool Export(const std::string& filePath, RAVfile* rav) override;
    const char* GetName() const override { return "Q7 DesignWorkshop filter"; }
    const char* GetFileMask() const override { return "DesignWorkshop files (*.dw)|*.dw|"; }
    void Configure() override { ShowNoConfiguration(); }
};

} // namespace quorl
