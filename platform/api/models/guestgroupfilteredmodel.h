#pragma once

#include "textfilteredmodel.h"

// The guest groups (GuestGroupModel) that match the guests page's search text.
class GuestGroupFilteredModel : public TextFilteredModel
{
    Q_OBJECT
public:
    explicit GuestGroupFilteredModel(QObject* parent = nullptr);
};
