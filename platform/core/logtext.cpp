/*
 * Shortens long numbers in log text to an ellipsis and their last four digits; a number of up to
 * four characters is hidden whole.
 */
#include "logtext.h"

#include <QRegularExpression>

namespace {
QString masked(const QString& digits)
{
    return digits.size() <= 4 ? QStringLiteral("…") : QStringLiteral("…") + digits.right(4);
}
} // namespace

QString LogText::card(qlonglong uid)
{
    return masked(QString::number(uid));
}

QString LogText::maskedCards(const QString& text)
{
    // Matches only a free-standing run of six or more digits: "card 1234567." becomes "card
    // …4567.", while 1234567.50, AB123456 and 12345 stay as they are. The Unicode option makes \w
    // cover Cyrillic letters too.
    static const QRegularExpression number(QStringLiteral("(?<![\\w.,:-])\\d{6,}(?![\\w-]|[.,:]\\d)"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString result;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = number.globalMatch(text);
    if (!it.hasNext())
        return text;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += masked(match.captured());
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}
