#pragma once

class QQmlEngine;

namespace corvanta {

inline constexpr const char* kUiFrameworkErrorTag = "ui_framework_error";
inline constexpr const char* kRootErrorTag = "root_error";

// UI framework errors: every warning or error the QML engine reports is
// printed by Qt as usual, then logged under kUiFrameworkErrorTag.
// Root errors: critical and fatal Qt messages, and an exception that would
// end the process, are logged under kRootErrorTag and then passed on to the
// previous handler, so Qt's own reporting still runs.
void installErrorHooks(QQmlEngine* engine);

}  // namespace corvanta
