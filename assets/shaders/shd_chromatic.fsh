#version 120
// Chromatic aberration and misconvergence: red, green and blue are each read
// from a place shifted by their own channel of the pattern (128 = no shift),
// away from or towards the centre and a little sideways, so edges get colour
// fringes that widen towards the border.
varying vec2 v_vTexcoord;
varying vec4 v_vColour;

uniform sampler2D vl_BaseTexture;
uniform sampler2D t_texChromatic;
uniform float f_magnetudeChromatic;

const float kRadialReach = 0.5;
const float kSidewaysReach = 0.4;

vec2 Shifted(vec2 uv, float shift)
{
    return uv + (uv - 0.5) * shift * kRadialReach + vec2(shift * kSidewaysReach, 0.0);
}

void main()
{
    vec2 uv = v_vTexcoord;
    vec3 shift = (texture2D(t_texChromatic, uv).rgb * 2.0 - 1.0) * f_magnetudeChromatic;
    vec3 colour = vec3(texture2D(vl_BaseTexture, Shifted(uv, shift.r)).r,
                       texture2D(vl_BaseTexture, Shifted(uv, shift.g)).g,
                       texture2D(vl_BaseTexture, Shifted(uv, shift.b)).b);
    gl_FragColor = vec4(colour, 1.0) * v_vColour;
}
