#version 120
// Composite video: the picture is split into luma and chroma (YIQ). Chroma
// has a narrow band, so it is averaged over neighbouring emulated pixels; luma
// detail taken through the three-tap kernel leaks into the chroma decoder as
// dot crawl, whose sign follows the kernel that alternates on every tick;
// luma edges get colour fringes; the signal rings after edges and each line
// wobbles a little sideways.
varying vec2 v_vTexcoord;
varying vec4 v_vColour;

uniform sampler2D vl_BaseTexture;
uniform float f_screenWidth;  // one emulated pixel across, in texture units
uniform float f_screenHeight; // one emulated line down, in texture units
uniform float f_distortion;
uniform float f_artifact;
uniform float f_fringing;
uniform float a_kernel[3];

const mat3 kRgbToYiq = mat3(0.299, 0.596, 0.211,
                            0.587, -0.274, -0.523,
                            0.114, -0.322, 0.312);
const mat3 kYiqToRgb = mat3(1.0, 1.0, 1.0,
                            0.956, -0.272, -1.106,
                            0.621, -0.647, 1.703);
const float kPi = 3.14159265;
const float kWobble = 0.5;      // line wobble, in emulated pixels at distortion 1
const float kRinging = 0.35;    // overshoot after an edge at distortion 1
const float kArtifactGain = 0.5;
const float kFringeGain = 0.5;
const vec2 kFringeHue = vec2(0.9, 0.35); // rising edges orange, falling blue

vec3 Yiq(vec2 uv)
{
    return kRgbToYiq * texture2D(vl_BaseTexture, uv).rgb;
}

void main()
{
    vec2 uv = v_vTexcoord;
    float line = floor(uv.y / f_screenHeight);
    uv.x += f_distortion * kWobble * f_screenWidth * sin(line * 0.73 + a_kernel[1] * 1.3);
    float column = floor(uv.x / f_screenWidth);
    vec2 dx = vec2(f_screenWidth, 0.0);

    vec3 l3 = Yiq(uv - 3.0 * dx);
    vec3 l2 = Yiq(uv - 2.0 * dx);
    vec3 l1 = Yiq(uv - dx);
    vec3 c = Yiq(uv);
    vec3 r1 = Yiq(uv + dx);
    vec3 r2 = Yiq(uv + 2.0 * dx);

    float luma = c.x + f_distortion * kRinging * (c.x - l3.x);
    vec2 chroma = (l2.yz + 2.0 * l1.yz + 2.0 * c.yz + 2.0 * r1.yz + r2.yz) / 8.0;

    // Quarter of a carrier cycle a pixel, half a cycle a line.
    float phase = kPi * (0.5 * column + line);
    float detail = a_kernel[0] * l1.x + a_kernel[1] * c.x + a_kernel[2] * r1.x;
    chroma += vec2(cos(phase), sin(phase)) * detail * f_artifact * kArtifactGain;
    chroma += kFringeHue * (r1.x - l1.x) * f_fringing * kFringeGain;

    vec3 colour = kYiqToRgb * vec3(luma, chroma);
    gl_FragColor = vec4(colour, 1.0) * v_vColour;
}
