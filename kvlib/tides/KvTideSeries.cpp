#include "KvTideData.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Turning points are found by stepping the slope at this interval (hours) and halving the step
// where it changes sign. Twelve minutes is well below the shortest interval between two real
// extremes of published stations; a wiggle shorter than that is not a high or low water.
constexpr double ScanStep = 0.2;
// Halving 12 minutes 14 times leaves well under a second.
constexpr int RefineSteps = 14;

}  // namespace

TTideSeries::TTideSeries(std::shared_ptr<const TTideConstituents> Constituents, const TTideRecord& Record,
                         double Scale, bool Squared)
    : FConstituents(std::move(Constituents)), FMean(Record.DatumOffset), FScale(Scale), FSquared(Squared) {
  constexpr double Deg = std::numbers::pi / 180.0;
  for (const TTideTerm& T : Record.Terms)
    if (T.Constituent >= 0 && T.Constituent < FConstituents->Count)
      FTerms.push_back({T.Constituent, T.Amplitude, -T.Epoch * Deg});
}

double TTideSeries::Sum(int32_t Year, double Hours) const {
  const TTideConstituents& C = *FConstituents;
  const size_t Row = size_t(Year) * size_t(C.Count);
  double S = FMean;
  for (const TTerm& T : FTerms) {
    const size_t K = Row + size_t(T.Constituent);
    S += C.NodeFactor[K] * T.Amplitude * std::cos(C.Speed[size_t(T.Constituent)] * Hours + C.Equilibrium[K] + T.Phase);
  }
  return S;
}

double TTideSeries::Slope(int32_t Year, double Hours) const {
  const TTideConstituents& C = *FConstituents;
  const size_t Row = size_t(Year) * size_t(C.Count);
  double S = 0;
  for (const TTerm& T : FTerms) {
    const size_t K = Row + size_t(T.Constituent);
    const double Speed = C.Speed[size_t(T.Constituent)];
    S -= C.NodeFactor[K] * T.Amplitude * Speed * std::sin(Speed * Hours + C.Equilibrium[K] + T.Phase);
  }
  return S;
}

bool TTideSeries::Raw(TDateTime Time, double& Value) const {
  if (FTerms.empty()) return false;
  const int32_t Y = FConstituents->YearIndex(Time);
  if (Y < 0) return false;
  Value = Sum(Y, (Time - FConstituents->YearStart[size_t(Y)]) * 24.0);
  return true;
}

bool TTideSeries::RawSlope(TDateTime Time, double& Slope) const {
  if (FTerms.empty()) return false;
  const int32_t Y = FConstituents->YearIndex(Time);
  if (Y < 0) return false;
  Slope = this->Slope(Y, (Time - FConstituents->YearStart[size_t(Y)]) * 24.0);
  return true;
}

bool TTideSeries::Value(TDateTime Time, double& Value) const {
  double V = 0;
  if (!Raw(Time, V)) return false;
  // A squared-current station's sum is in knots²; its root keeps the sign (flood or ebb).
  Value = (FSquared ? std::copysign(std::sqrt(std::abs(V)), V) : V) * FScale;
  return true;
}

std::vector<TTideSeries::TTurn> TTideSeries::Turns(TDateTime From, TDateTime To, bool Crossings) const {
  std::vector<TTurn> Result;
  if (FTerms.empty() || !(From < To)) return Result;
  const double Step = ScanStep / 24.0;
  // The sign of f(T) at the start of each step; the slope for extremes, the value for crossings.
  auto Scan = [&](bool OfValue) {
    auto F = [&](TDateTime T, double& V) { return OfValue ? Raw(T, V) : RawSlope(T, V); };
    double A = 0;
    TDateTime TA = From;
    bool HaveA = F(TA, A);
    for (TDateTime TB = From + Step; TA < To; TB += Step) {
      double B = 0;
      const bool HaveB = F(TB, B);
      if (HaveA && HaveB && (A > 0) != (B > 0)) {
        TDateTime Lo = TA, Hi = TB;
        double FLo = A;
        for (int I = 0; I < RefineSteps; ++I) {
          const TDateTime Mid = (Lo + Hi) / 2;
          double FM = 0;
          if (!F(Mid, FM)) break;
          if ((FM > 0) == (FLo > 0)) {
            Lo = Mid;
            FLo = FM;
          } else {
            Hi = Mid;
          }
        }
        const TDateTime At = (Lo + Hi) / 2;
        double V = 0;
        if (At >= From && At < To && Value(At, V))
          Result.push_back({At, A > 0 ? (OfValue ? -1 : +1) : (OfValue ? +1 : -1), OfValue, V});
      }
      TA = TB;
      A = B;
      HaveA = HaveB;
    }
  };
  Scan(false);
  if (Crossings) {
    const size_t Extremes = Result.size();
    Scan(true);
    std::inplace_merge(Result.begin(), Result.begin() + static_cast<std::ptrdiff_t>(Extremes), Result.end(),
                       [](const TTurn& X, const TTurn& Y) { return X.Time < Y.Time; });
  }
  return Result;
}
