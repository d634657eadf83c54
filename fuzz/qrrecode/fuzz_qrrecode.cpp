// The recoding of a QR code that a scanner typed under the Russian keyboard layout, on arbitrary text: the
// text keeps its length, Latin letters, digits, blanks and everything off the keyboard stay as they are; and
// for any Latin text (the QR's JSON, a memo id) typed key by key under the Russian layout, the recoding gives
// the Latin text back, so the memo's JSON reads as the QR holds it.
//
// Input: the first byte picks the test. Even: the rest, as UTF-8, is recoded as it is. Odd: each further byte
// picks a key of the main block (shifted or not) or a space, and the keys are typed under both layouts.

#include "fuzzexpect.h"
#include "varoqmlapp.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

// The two layouts of a standard PC keyboard's main block, key by key: from the key left of 1 to the key left
// of the right shift, unshifted then shifted.
const QString latinKeys = QStringLiteral("`1234567890-=qwertyuiop[]asdfghjkl;'\\zxcvbnm,./"
                                         "~!@#$%^&*()_+QWERTYUIOP{}ASDFGHJKL:\"|ZXCVBNM<>?");
const QString russianKeys = QStringLiteral("ё1234567890-=йцукенгшщзхъфывапролджэ\\ячсмитьбю."
                                           "Ё!\"№;%:?*()_+ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭ/ЯЧСМИТЬБЮ,");

class QrApp : public VaroQmlApp
{
protected:
    void processNewReadedCard(qlonglong, Varo::VaroCardType, const QString&) override {}
    void processNewReadedFinger(const QByteArray&) override {}
};

QrApp* app = nullptr;

void recodeAsIs(const QByteArray& bytes)
{
    const QString scanned = QString::fromUtf8(bytes);
    const QString recoded = app->parseLatinQrCode(scanned);
    FuzzExpect::that(recoded.size() == scanned.size(),
                     QStringLiteral("%1 characters recoded to %2").arg(scanned.size()).arg(recoded.size()));
    for (qsizetype i = 0; i < scanned.size(); ++i) {
        const QChar in = scanned.at(i);
        const QChar out = recoded.at(i);
        const qsizetype key = russianKeys.indexOf(in);
        if (key >= 0 && out != latinKeys.at(key)) {
            FuzzExpect::fail(QStringLiteral("key %1 typed as %2 recoded to %3 instead of %4")
                                 .arg(key)
                                 .arg(QString(in), QString(out), QString(latinKeys.at(key))));
        }
        if (key < 0 && out != in) {
            FuzzExpect::fail(QStringLiteral("U+%1 off the Russian layout recoded to U+%2")
                                 .arg(in.unicode(), 4, 16, QLatin1Char('0'))
                                 .arg(out.unicode(), 4, 16, QLatin1Char('0')));
        }
    }
}

void typeUnderBothLayouts(const QByteArray& bytes)
{
    QString latin;
    QString typed;
    for (const char byte : bytes) {
        const int pick = int(static_cast<unsigned char>(byte)) % (latinKeys.size() + 1);
        if (pick == latinKeys.size()) {
            latin += QLatin1Char(' ');
            typed += QLatin1Char(' ');
        } else {
            latin += latinKeys.at(pick);
            typed += russianKeys.at(pick);
        }
    }
    const QString recoded = app->parseLatinQrCode(typed);
    FuzzExpect::that(recoded == latin,
                     QStringLiteral("typed \"%1\" for \"%2\", recoded to \"%3\"").arg(typed, latin, recoded));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzExpect::quietQtMessages();
    // Qt gets an argument list of its own: libFuzzer reads its flags from the real one afterwards.
    static int argc = 1;
    static char name[] = "fuzz_qrrecode";
    static char* argv[] = {name, nullptr};
    // Never destroyed: its clean-up routines would run after the statics they clean up are gone.
    new QCoreApplication(argc, argv);
    app = new QrApp;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray data(reinterpret_cast<const char*>(bytes), qsizetype(size));
    FuzzExpect::setInput(data);
    if (data.isEmpty())
        return 0;
    if (data.at(0) & 1)
        typeUnderBothLayouts(data.mid(1));
    else
        recodeAsIs(data.mid(1));
    return 0;
}
