// Cone blur of the lens image: the average of the four taps that the multi-tap copy places
// around each pixel. Each iteration widens the spread, so the blur grows like a cone.
@shader "Hidden/LensEffects/Blur"
@property _MainTex texture black

@common
VARYING vec2 v_uv;

@pass 0
@ztest off
@zwrite off
@cull off
@vertex
void main() {
    v_uv = a_texcoord0;
    gl_Position = _MatrixMVP * vec4(a_position, 1.0);
}
@fragment
uniform sampler2D _MainTex;
void main() {
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 4; ++i) sum += texture(_MainTex, v_uv + _TapOffsets[i]);
    fragColor = sum * 0.25;
}
