#pragma once

#include <QString>

class QRandomGenerator;

// Russian names for the demo installation's people, drawn from fixed lists with the seed's generator.
class DemoNames
{
public:
    struct Person
    {
        QString surname;
        QString name;
        QString patromic;
        bool female = false;
    };

    static Person person(QRandomGenerator& random);
    // Foreign guests have no patronymic.
    static Person foreigner(QRandomGenerator& random);
};
