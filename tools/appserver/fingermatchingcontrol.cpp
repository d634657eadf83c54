/*
 * Lets the control interface read or change the matcher's mode while the server runs. The mode
 * lives in the matcher alone, and the reply is read back from it.
 */
#include "fingermatchingcontrol.h"

#include "httpapi.h"
#include "templatematcher.h"

FingerMatchingControl::FingerMatchingControl(TemplateMatcher* matcher, QObject* parent)
    : QObject(parent)
    , matcher_(matcher)
{}

void FingerMatchingControl::install(HttpApi* http)
{
    http->addRoute(
        QStringLiteral("/control/finger_matching"), [this](const ApiCall& call) { return change(call); },
        HttpApi::Access::Control);
}

ApiResult FingerMatchingControl::change(const ApiCall& call)
{
    const QString mode = call.text(QStringLiteral("mode"));
    if (mode == QLatin1String("template")) {
        // Template mode can be refused, and the caller then gets an error instead of a mode that
        // is not in force.
        if (!matcher_->setMode(TemplateMatcher::Mode::Template))
            return ApiResult::failure(JsonRpcMessage::InternalError, QStringLiteral("No template plug-in"),
                                      QStringLiteral("Плагин шаблонов отпечатков \"sonda\" не найден"));
    } else if (mode == QLatin1String("exact")) {
        matcher_->setMode(TemplateMatcher::Mode::ExactImage);
    } else if (!mode.isEmpty()) {
        // An empty mode passes this test and goes on to the reply, so a call without one is a
        // plain query.
        return ApiResult::failure(JsonRpcMessage::InvalidParams, QStringLiteral("Invalid params"),
                                  QStringLiteral("Неизвестный режим сравнения отпечатков: %1").arg(mode));
    }
    return ApiResult::success(
        QJsonObject{{QStringLiteral("mode"), matcher_->mode() == TemplateMatcher::Mode::Template
                                                 ? QStringLiteral("template")
                                                 : QStringLiteral("exact")}});
}
