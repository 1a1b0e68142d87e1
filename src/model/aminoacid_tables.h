// The empirical amino-acid models: published exchangeabilities and equilibrium frequencies.
// Each function writes the upper triangle (row < column) of the 20 x 20 exchangeability matrix r
// and the 20 model frequencies f, amino-acid order A R N D C Q E G H I L K M F P S T W Y V.
// The values keep each model's own scale; the normalisation of Q removes any common factor.
#pragma once

#include "util/arrays.h"

namespace zandel {

void dyhfdata(dmatrix& r, double* f);      // Dayhoff et al. 1978
void jttdata(dmatrix& r, double* f);       // Jones, Taylor and Thornton 1992
void mtrevdata(dmatrix& r, double* f);     // mtREV24, Adachi and Hasegawa 1996
void cprev45data(dmatrix& r, double* f);   // cpREV45, Adachi et al. 2000
void blosum62data(dmatrix& r, double* f);  // BLOSUM62, Henikoff and Henikoff 1992
void vtmvdata(dmatrix& r, double* f);      // VT, Mueller and Vingron 2000
void wagdata(dmatrix& r, double* f);       // WAG, Whelan and Goldman 2001

}  // namespace zandel
