#include "user_text.h"

#include <QCoreApplication>
#include <vector>

namespace rivarad {

std::string Tr(const char* context, const char* sourceText) {
    return Tr(context, sourceText, nullptr, -1);
}

std::string Tr(const char* context, const char* sourceText, const char* disambiguation, int n) {
    return QCoreApplication::translate(context, sourceText, disambiguation, n).toStdString();
}

// One pass over the text, so that an argument holding "%2" is never replaced in its turn.
std::string FormatText(std::string text, std::initializer_list<std::string> args) {
    const std::vector<std::string> values(args);
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool placeholder =
            text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9';
        const std::size_t index = placeholder ? std::size_t(text[i + 1] - '1') : 0;
        if (placeholder && index < values.size()) {
            result += values[index];
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

}  // namespace rivarad
