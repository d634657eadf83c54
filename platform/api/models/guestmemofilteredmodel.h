#pragma once

#include "textfilteredmodel.h"

// The pass requests (GuestMemoModel) that match the guests page's search text.
class GuestMemoFilteredModel : public TextFilteredModel
{
    Q_OBJECT
public:
    explicit GuestMemoFilteredModel(QObject* parent = nullptr);
};
