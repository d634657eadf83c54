#pragma once

#include <QString>

// What the log keeps of numbers that identify a person: a card number by its last four digits ("…2345"),
// enough to follow a sign-in, too little to make a card. Texts the server writes may quote card numbers too.
class LogText
{
public:
    static QString card(qlonglong uid);
    // The text with every free-standing run of six or more digits shown as a card number is; digits inside
    // words, ids, dates, times and decimals stay as they are.
    static QString maskedCards(const QString& text);
};
