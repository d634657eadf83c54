/*
 * Maps a finger number to its Russian display name with a switch, passing each text through Qt's
 * translation in the context "VaroFinger".
 */
#include "varofinger.h"

#include <QCoreApplication>

QString VaroFinger::fingerNumToString(Varo::NumFingerType finger)
{
    switch (finger) {
    case Varo::RightThumb:
        // The literal stays inside translate() because lupdate collects texts from the source;
        // with no translation loaded, the Russian text itself comes back.
        return QCoreApplication::translate("VaroFinger", "Большой палец правой руки");
    case Varo::RightIndexFinger:
        return QCoreApplication::translate("VaroFinger", "Указательный палец правой руки");
    case Varo::RightMiddleFinger:
        return QCoreApplication::translate("VaroFinger", "Средний палец правой руки");
    case Varo::RightRingFinger:
        return QCoreApplication::translate("VaroFinger", "Безымянный палец правой руки");
    case Varo::RightLittleFinger:
        return QCoreApplication::translate("VaroFinger", "Мизинец правой руки");
    case Varo::LeftThumb:
        return QCoreApplication::translate("VaroFinger", "Большой палец левой руки");
    case Varo::LeftIndexFinger:
        return QCoreApplication::translate("VaroFinger", "Указательный палец левой руки");
    case Varo::LeftMiddleFinger:
        return QCoreApplication::translate("VaroFinger", "Средний палец левой руки");
    case Varo::LeftRingFinger:
        return QCoreApplication::translate("VaroFinger", "Безымянный палец левой руки");
    case Varo::LeftLittleFinger:
        return QCoreApplication::translate("VaroFinger", "Мизинец левой руки");
    // NoFinger leaves the switch for the last return, which also serves values outside the
    // enumeration. Having no default label lets compilers warn about an enumerator that has no
    // case.
    case Varo::NoFinger:
        break;
    }
    return QCoreApplication::translate("VaroFinger", "Палец не выбран");
}
