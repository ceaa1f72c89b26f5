// ulvarn-cli series: the bench of modules on every port given at once.
#pragma once

struct Arguments;

int CmdSeries(const Arguments& args);
