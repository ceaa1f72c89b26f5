// The settings file the defaults make, byte for byte: the two sections in the order of their
// keys, the port "COM1" standing for an empty one, and nothing else.
#pragma once

#include <QByteArray>

inline const QByteArray kDefaultsFile =
    "[Connect]\r\n"
    "ComPort=COM1\r\n"
    "Speed=3\r\n"
    "rb31=0\r\n"
    "rb32=1\r\n"
    "\r\n"
    "[formCommon]\r\n"
    "rbDHS1=0\r\n"
    "rbDHS2=0\r\n"
    "rbDHS3=1\r\n"
    "rbDHS4=0\r\n"
    "cbDHS1=2\r\n"
    "cbDHS2=2\r\n"
    "cbDHS3=2\r\n"
    "rbDKO1=0\r\n"
    "rbDKO2=1\r\n"
    "rbDKO3=0\r\n"
    "rbDKO4=0\r\n"
    "rbDKO5=0\r\n"
    "rbDKO6=0\r\n"
    "rbTrOn=0\r\n"
    "rbTrOff=1\r\n"
    "rbPCNOn=0\r\n"
    "rbPCNOff=1\r\n"
    "rbDPHS1=0\r\n"
    "rbDPHS2=0\r\n"
    "rbDPHS3=0\r\n"
    "rbDPHS4=1\r\n"
    "rbDPHS5=0\r\n"
    "rbDPHS6=0\r\n"
    "rbZOn=1\r\n"
    "rbZOff=0\r\n"
    "rbDPKO1=0\r\n"
    "rbDPKO2=0\r\n"
    "rbDPKO3=1\r\n"
    "cbHSCount=2\r\n"
    "cbSpeed=3\r\n";
