#pragma once

// The viewing-condition part of the CIECAM02 colour appearance model (CIE 159:2004) with the
// post-adaptation cone responses of a colour. Every csContext carries one and keeps its adopted
// white equal to the context's white point. Nothing here throws.
class CIECAM02 {
public:
    // Average surround, La 100, Yb 20, white (100, 100, 100); viewing conditions computed.
    CIECAM02();

    // Negative components are stored as 0; then the viewing conditions are recomputed.
    void setWhite(double X, double Y, double Z);

    // Recomputes D, FL, n, Nbb, Ncb, z, the white's cone responses and Aw. A white with Y or a
    // cone response of 0 or less keeps the previous white-dependent values (with a diagnostic).
    void updateViewingConditions();

    // Post-adaptation cone responses R'a, G'a, B'a of XYZ (same scale as the white); a
    // component whose cone response is not positive gives 0.1.
    void adaptedResponses(float X, float Y, float Z, float* Ra, float* Ga, float* Ba) const;

    void setAdaptingLuminance(double La) { La_ = La; }
    void setBackgroundLuminance(double Yb) { Yb_ = Yb; }
    void setSurround(double c, double Nc, double F) {
        c_ = c;
        Nc_ = Nc;
        F_ = F;
    }

    double adaptingLuminance() const { return La_; }
    double whiteX() const { return Xw_; }
    double whiteY() const { return Yw_; }
    double whiteZ() const { return Zw_; }
    double backgroundLuminance() const { return Yb_; }
    double c() const { return c_; }
    double Nc() const { return Nc_; }
    double F() const { return F_; }
    double D() const { return D_; }
    double Aw() const { return Aw_; }
    double FL() const { return FL_; }
    double n() const { return n_; }
    double Nbb() const { return Nbb_; }
    double Ncb() const { return Ncb_; }
    double z() const { return z_; }

private:
    double La_ = 100.0;
    double Xw_ = 100.0;
    double Yw_ = 100.0;
    double Zw_ = 100.0;
    double Yb_ = 20.0;
    double c_ = 0.69;
    double Nc_ = 1.0;
    double F_ = 1.0;
    double D_ = 0.0;
    double Rw_ = 0.0;
    double Gw_ = 0.0;
    double Bw_ = 0.0;
    double adoptedY_ = 100.0; // Y of the white that Rw_, Gw_, Bw_ belong to
    double Aw_ = 0.0;
    double FL_ = 0.0;
    double n_ = 0.0;
    double Nbb_ = 0.0;
    double Ncb_ = 0.0;
    double z_ = 0.0;
};
