#pragma once

class QWidget;

namespace tolvane::showcase {

inline constexpr int featureFadeMs = 200;

// Lays a still picture of `target` as it is now over it and fades the picture out (ease-out) in `ms`, so
// whatever the caller changes next cross-fades in. The picture goes away at the end or with the target.
void crossFade(QWidget* target, int ms);

} // namespace tolvane::showcase
