/*
 * Creates box hosts on demand from the maker currently in the boxHost slot, and uses one to put
 * text on the clipboard.
 */
#include "crashreport/box/BoxServices.h"

std::shared_ptr<IExceptionBoxHost> TBoxServices::MakeBoxHost() const {
    const TBoxHostMaker maker = boxHost.Get();
    // With no maker set, or with a maker that returns null, the result is null and CopyToClipboard
    // does nothing.
    return maker ? maker() : nullptr;
}

void TBoxServices::CopyToClipboard(const std::string& text) const {
    if (const auto host = MakeBoxHost()) {
        host->copyToClipboard(text);
    }
}
