// libFuzzer target over the case reader of `vyra-cli analyse --batch`: any
// line gives either an error or a case that passes the input check, and the
// id it echoes is valid JSON.
#include "app/cli/analysecase.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vyra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const cli::Case c =
        cli::caseFromJson(reinterpret_cast<const char*>(data), qsizetype(size), AnalysisInput{});
    if (!c.id.isEmpty()) {
        QJsonParseError e;
        QJsonDocument::fromJson("[" + c.id + "]", &e);
        if (e.error != QJsonParseError::NoError)
            std::abort();
    }
    if (c.error.isEmpty() && !cli::checkAnalysisInput(c.input).isEmpty())
        std::abort();
    return 0;
}
