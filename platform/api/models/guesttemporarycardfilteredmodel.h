#pragma once

#include "textfilteredmodel.h"

// The issued temporary passes (GuestTemporaryCardModel) that match the guests page's search text.
class GuestTemporaryCardFilteredModel : public TextFilteredModel
{
    Q_OBJECT
public:
    explicit GuestTemporaryCardFilteredModel(QObject* parent = nullptr);
};
