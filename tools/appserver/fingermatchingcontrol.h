#pragma once

#include "apicall.h"
#include "apiresult.h"

#include <QObject>

class HttpApi;
class TemplateMatcher;

// Switches how the server recognises fingerprint images at sign-in and lookup:
//
//   POST /control/finger_matching   {"mode": "template" | "exact"}: "template" matches through the "sonda"
//                                   plug-in (a new take of an enrolled finger is found), "exact" only the
//                                   enrolled image itself; without "mode" nothing changes. Answers {"mode"}.
class FingerMatchingControl : public QObject
{
    Q_OBJECT
public:
    FingerMatchingControl(TemplateMatcher* matcher, QObject* parent = nullptr);

    void install(HttpApi* http);

    ApiResult change(const ApiCall& call);

private:
    TemplateMatcher* matcher_;
};
