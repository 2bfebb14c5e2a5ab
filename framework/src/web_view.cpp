/*
 * Guards the entry points of a web view before a platform implementation sees them: bounds are
 * validated, and pictures are withheld until a show has succeeded.
 */
#include "framework/web_view.h"

#include <cmath>
#include <string>

namespace framework {
namespace {

bool bounded(double value) {
    return std::isfinite(value) && std::fabs(value) <= WebView::kMaxCoordinate;
}

}  // namespace

Status WebView::set_bounds(const Rect& bounds) {
    // Both ends of each axis are checked, as an x at the limit with a width of 1 passes alone but
    // ends beyond it.
    if (!bounded(bounds.x) || !bounded(bounds.y) || !bounded(bounds.width) ||
        !bounded(bounds.height) || bounds.width < 0 || bounds.height < 0 ||
        !bounded(bounds.x + bounds.width) || !bounded(bounds.y + bounds.height)) {
        return fail("Bounds must be finite, with no negative size and no edge beyond " +
                    std::to_string(static_cast<long>(kMaxCoordinate)) + " pixels.");
    }
    return set_bounds_impl(bounds);
}

Status WebView::show() {
    auto status = set_visible_impl(true);
    if (status) {
        m_shown_once = true;
    }
    return status;
}

void WebView::snapshot(PixelSize cap, SnapshotReply done) {
    if (!m_shown_once) {
        done(std::optional<Snapshot>());
        return;
    }
    snapshot_impl(cap, std::move(done));
}

}  // namespace framework
